/*
 * Turns a loaded system into a flat view for the page and writes that view as JSON text.
 * build_catalogue_view copies the system head and, for each typology, its roles and inputs. Each
 * input's min and max pass through records::parse_entry_value on the way. write_catalogue_view
 * then emits the view's members in a fixed order, with names and drawings written by the catalogue
 * writer's helpers.
 */
#include "catalogue/catalogue_view.hpp"

#include "catalog/writer.hpp"
#include "records/entry_value.hpp"

namespace tobrek::app::catalogue {

namespace cat = core::catalog;

CatalogueView build_catalogue_view(const LoadedSystem &loaded) {
  const cat::System &s = loaded->system;
  CatalogueView view{SystemView{s.id, s.name, s.revision, s.status, s.origin, s.validation}, {}};
  for (const auto &t : s.typologies) {
    TypologyView tv{t.id, t.name, t.names, {}, {}, t.drawing};
    for (const auto &role : t.roles)
      tv.roles.push_back(RoleNames{role.id, role.names});
    // Bounds become the display strings InputSpec keeps, so write_catalogue_view writes min and
    // max as JSON strings, not numbers.
    for (const auto &input : t.inputs)
      tv.inputs.push_back(InputSpec{input.name, input.dim, records::parse_entry_value(input.min),
                                    records::parse_entry_value(input.max)});
    view.typologies.push_back(std::move(tv));
  }
  return view;
}

void write_catalogue_view(core::json::TextWriter &w, const CatalogueView &view) {
  w.begin_object().key("system").begin_object();
  w.key("id").string(view.system.id).key("name").string(view.system.name);
  // Brace initialisation widens the 32-bit revision with no narrowing.
  w.key("revision").number(std::uint64_t{view.system.revision});
  w.key("status").string(core::enum_name(view.system.status));
  w.key("origin").string(core::enum_name(view.system.origin));
  w.key("validation").string(core::enum_name(view.system.validation));
  // Closes the system object before opening the typologies array; every begin call must be matched
  // by its end call.
  w.end_object().key("typologies").begin_array();
  for (const auto &t : view.typologies) {
    w.begin_object().key("id").string(t.id).key("name").string(t.name);
    cat::names_field_to_json(w, t.names);
    w.key("roles").begin_array();
    for (const auto &role : t.roles) {
      w.begin_object().key("id").string(role.id);
      cat::names_field_to_json(w, role.names);
      w.end_object();
    }
    w.end_array().key("inputs").begin_array();
    for (const auto &input : t.inputs) {
      w.begin_object().key("name").string(input.name).key("dim").string(core::enum_name(input.dim));
      w.key("min").string(input.min).key("max").string(input.max).end_object();
    }
    w.end_array();
    cat::drawing_field_to_json(w, t.drawing);
    w.end_object();
  }
  w.end_array().end_object();
}

} // namespace tobrek::app::catalogue
