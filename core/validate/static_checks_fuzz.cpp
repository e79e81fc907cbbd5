// Any document the reader accepts goes through every static check and, when
// the typology models can be built, through the binding hash of every
// comparison: none of it may crash, throw or hang.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/testdata/fuzz_splice.hpp"

#include "catalog/reader.hpp"
#include "validate/binding_hash.hpp"
#include "validate/context.hpp"
#include "validate/names.hpp"
#include "validate/static_checks.hpp"

namespace {

// A small sound supplier system with named outputs, conditions, an if and an
// acknowledgement, so that splices into it reach every step.
constexpr std::string_view kSeed =
    R"json({"schema_version":1,"id":"s","name":"S","supplier_name":"P","origin":"supplier","sources":[{"kind":"document","title":"T","revision":"A","pages":"1"}],"revision":1,"status":"draft","validation":"unvalidated","constants":[{"id":"JOINT","dim":"length","value":"6mm","source":{"kind":"document","title":"T","revision":"A","pages":"2"}}],"derived":[{"id":"GAP","dim":"length","formula":"2*JOINT","source":{"kind":"document","title":"T","revision":"A","pages":"2"}}],"rounding_defaults":[{"output_kind":"cut_length","default":{"kind":"policy","policy":{"mode":"half_even","increment":"1mm"},"source":{"kind":"document","title":"T","revision":"A","pages":"3"}}},{"output_kind":"glass_dimension","default":{"kind":"supplier_silent","source":{"kind":"fictional"}}}],"measuring_default":{"convention":"long_point","source":{"kind":"document","title":"T","revision":"A","pages":"4"}},"profiles":[{"id":"frame","code":"F","name":"F","bar_lengths":["6000mm","6m"]}],"accessories":[{"id":"key","code":"K","name":"K","unit":"piece"}],"typologies":[{"id":"w","name":"W","inputs":[{"name":"W","dim":"length","min":"400mm","max":"2400mm"},{"name":"H","dim":"length","min":"400mm","max":"2400mm"},{"name":"N","dim":"count","min":"1","max":"2"}],"roles":[{"id":"top","optional":false,"outputs":[{"kind":"cut_length","name":"TOP"},{"kind":"piece_count"}],"names":{"fr":"a","ar":" ","en":"c"}},{"id":"glass","optional":false,"outputs":[{"kind":"glass_dimension","position":"width","name":"GW"},{"kind":"glass_dimension","position":"height"},{"kind":"piece_count"}]}],"rules":[{"id":"t","role":"top","output_kind":"cut_length","formula":"if(W > 1000mm, W - 2*JOINT, W - GAP)","condition":"H >= 400mm","target":{"kind":"profile","id":"frame"},"ends":{"start":"45","end":"90"},"acknowledgements":[{"reason":"always so here","condition_text":"H >= 400mm","span":{"start":0,"end":10},"binding_hash":"00"}],"source":{"kind":"document","title":"T","revision":"A","pages":"5"}},{"id":"tq","role":"top","output_kind":"piece_count","formula":"N","target":{"kind":"profile","id":"frame"},"count_policy":{"kind":"rounded","mode":"floor","source":{"kind":"fictional"}},"source":{"kind":"fictional"}},{"id":"gw","role":"glass","output_kind":"glass_dimension","formula":"TOP - GAP","target":{"kind":"glass","position":"width"},"source":{"kind":"fictional"}},{"id":"gh","role":"glass","output_kind":"glass_dimension","formula":"H - GW / 10","condition":"GW < TOP","target":{"kind":"glass","position":"height"},"bounds":{"min":"1mm","max":"3000mm","source":{"kind":"fictional"}},"source":{"kind":"fictional"}},{"id":"gq","role":"glass","output_kind":"piece_count","formula":"ceil(N / 2)","target":{"kind":"accessory","id":"key"},"source":{"kind":"fictional"}}],"drawing":{"width_input":"W","height_input":"H","leaves":[{"kind":"sliding","opens":"left"}],"source":{"kind":"fictional"}},"names":{"fr":"f","ar":"a","en":"e"}}]})json";

// Walks every built typology model, indexed like the models list, and hashes each Comparison node
// of every rule's formula and, when present, its condition. Any hash that is not 64 characters
// long calls abort, which the fuzzer records as a crash just like a thrown exception would be.
void hash_every_comparison(const tobrek::core::validate::ValidationContext &ctx) {
  using namespace tobrek::core;
  for (std::size_t t = 0; t < ctx.models.size(); ++t) {
    for (const calc::ModelRule &rule : ctx.models[t].rules) {
      // The flag tells compute_binding_hash whether node index n counts into the rule's formula
      // table (true) or its condition table (false), so the same loop serves both.
      const auto hash_sites = [&](const rules::TypedFormula &table, bool in_formula) {
        for (std::size_t n = 0; n < table.nodes.size(); ++n) {
          if (table.nodes[n].kind != rules::NodeKind::Comparison) {
            continue;
          }
          // The length check is the only assertion on the result; the hash value itself is not
          // compared with anything.
          if (validate::compute_binding_hash(ctx, ctx.system, t, rule, n, in_formula).size() !=
              64) {
            std::abort();
          }
        }
      };
      hash_sites(rule.formula, true);
      // A rule without a condition has no second table to walk, so only its formula is hashed.
      if (rule.condition) {
        hash_sites(*rule.condition, false);
      }
    }
  }
}

// Documents the reader refuses end here at once. Accepted ones go through the whole static phase,
// then the names check, and only then through model building and hashing.
void check(std::string_view bytes) {
  using namespace tobrek::core;
  const auto system = catalog::system_from_json(bytes);
  if (!system) {
    return;
  }
  validate::ValidationContext ctx(*system);
  validate::check_static(ctx);
  (void)validate::check_names_present(system->typologies);
  // Hashing needs the typology models, so it runs only when build_typology_models succeeds on this
  // context.
  if (validate::build_typology_models(ctx)) {
    hash_every_comparison(ctx);
  }
}

} // namespace

// libFuzzer entry point. check_raw_and_spliced receives the raw bytes and kSeed and calls check on
// each document it produces. Returning 0 is the libFuzzer convention for an input that was
// handled.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  tobrek::core::testing::check_raw_and_spliced(data, size, kSeed,
                                               [](std::string_view doc) { check(doc); });
  return 0;
}
