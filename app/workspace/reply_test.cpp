/*
 * Checks the reply writer against exact JSON text and against its JSON value form. Table-driven
 * cases cover bare payloads and string escaping. Further tests pin the member order and null
 * handling of list items, an opened project with a computed and a bare construction, an edit reply
 * with manual lines, and the shared amount record. The last test drives a seeded, running
 * workspace through a sequence of real requests. For each reply it checks that the value equals
 * its text read back, and that the part-to-value helpers equal their place in the whole.
 */
#include "workspace/reply.hpp"

#include <gtest/gtest.h>

#include "workspace/testdata/running_workspace.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"

namespace tobrek::app::workspace {
namespace {

using core::json::parse_json;
using core::json::Value;
using workspace::CustomerListItem;
using workspace::CustomerRow;
using workspace::ProjectListItem;
using workspace::ProjectSummary;

// A write error fails the test, but an empty string is still returned, so the caller's comparison
// reports the mismatch as well.
std::string text_of(Reply reply) {
  auto text = serialize_reply_text(std::move(reply));
  EXPECT_TRUE(text) << text.error();
  return text ? *text : std::string();
}

// A customer built to exercise escaping: quotes in the name, and a newline, a control character
// and a non-ASCII letter in the notes. The unset optionals must come out as null.
CustomerRow customer() {
  return {.id = 3,
          .name = "Atelier \"Nord\"",
          .phone = std::nullopt,
          .address = std::nullopt,
          .notes = "ligne 1\nligne 2\x1f/é",
          .created_at = "2024-02-03T10:00:00.000000Z",
          .updated_at = std::nullopt};
}

// A catalogue construction with every computed part filled. It has inputs and issue params given
// out of key order, two pieces with different cut conventions and only one article, one accessory,
// and a drawing with one leaf.
lines::ConstructionView computed_row() {
  lines::ConstructionView row;
  row.id = 9;
  row.sort_key = 1024;
  row.position_code = "F1";
  row.quantity = 2;
  row.system_id = "example_system";
  row.typology_id = "casement_1";
  // Width is listed first, but the expected text puts height first, because object members are
  // written in key order.
  row.inputs = {{"width", {"1200", "1 200"}}, {"height", {"1000", "1 000"}}};
  row.status = lines::RowStatus::ready;
  // Params given as b then a come out as a then b for the same reason.
  row.issues = {{"E_X", {{"b", "2"}, {"a", "1"}}}};
  lines::ResultsView results;
  results.pieces = {{"frame_top",
                     "P10",
                     1,
                     "1200",
                     "1200000000",
                     {"45", "45"},
                     lines::CutConvention::long_point,
                     std::nullopt},
                    {"frame_side",
                     "P10",
                     2,
                     "1000",
                     "1000000000",
                     {"45", "90"},
                     lines::CutConvention::square,
                     lines::ArticleLabel{"12", "P10", "Cadre"}}};
  results.accessories = {{"hinge", "H1", 2, std::nullopt}};
  row.results = results;
  lines::DrawingView drawing{1200000,
                             1000000,
                             "1200",
                             "1000",
                             {},
                             true,
                             "drawing.casement",
                             {{"width", "1200"}, {"handing", "?"}}};
  drawing.leaves = {
      {0, 1200000, core::catalog::LeafKind::casement, std::nullopt, lines::Side::left}};
  row.drawing = drawing;
  return row;
}

// Each case pairs a payload with its exact compact text.
TEST(AnswerWriter, BareAnswersAndEscaping) {
  struct Case {
    Reply reply;
    const char *text;
  };
  const Case cases[] = {
      {reply::Done{}, "null"},
      {reply::Id{42}, "42"},
      {reply::Id{-7}, "-7"},
      {reply::Logo{}, "null"},
      {reply::Logo{"data:image/png;base64,AA=="}, R"("data:image/png;base64,AA==")"},
      {reply::Customers{}, "[]"},
      {reply::Trace{*parse_json(R"({"z":1,"a":[true,null,1.5]})")},
       R"({"a":[true,null,1.5],"z":1})"},
      {reply::Customer{customer()},
       R"({"id":3,"name":"Atelier \"Nord\"","phone":null,"address":null,)"
       R"("notes":"ligne 1\nligne 2\u001f/é","createdAt":"2024-02-03T10:00:00.000000Z",)"
       R"("updatedAt":null})"},
      {reply::Rounding{{{core::catalog::OutputKind::glass_dimension,
                         core::numbers::RoundingMode::half_away_from_zero, "0.5mm"}}},
       R"([{"outputKind":"glass_dimension","mode":"half_away_from_zero","increment":"0.5mm"}])"},
  };
  // Every case is checked even after one fails, so one run shows all mismatches.
  for (const Case &c : cases) {
    EXPECT_EQ(text_of(c.reply), c.text);
  }
}

// A list item keeps every member, in the same order, whether or not its optionals hold values;
// absent ones are written as null.
TEST(AnswerWriter, ListsKeepTheirMembersWhateverIsAbsent) {
  CustomerListItem full{1, "A", "0600", "Rue 1", "n", "2024-01-01T00:00:00Z", "01/01/2024 01:00",
                        2, 5};
  // An empty updatedDisplay stays an empty string, unlike the optionals beside it, which become
  // null.
  CustomerListItem bare{2, "B", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "", 0, 0};
  EXPECT_EQ(text_of(reply::Customers{{full, bare}}),
            R"([{"id":1,"name":"A","phone":"0600","address":"Rue 1","notes":"n",)"
            R"("updatedAt":"2024-01-01T00:00:00Z","updatedDisplay":"01/01/2024 01:00",)"
            R"("projectCount":2,"constructionCount":5},)"
            R"({"id":2,"name":"B","phone":null,"address":null,"notes":null,"updatedAt":null,)"
            R"("updatedDisplay":"","projectCount":0,"constructionCount":0}])");

  // Twelve projects with only the first ten given a summary, so the last two must carry a null
  // summary.
  std::vector<ProjectListItem> projects(12);
  for (std::size_t i = 0; i < projects.size(); ++i) {
    projects[i].id = static_cast<std::int64_t>(i + 1);
    projects[i].name = "P";
    projects[i].customer_id = 1;
    projects[i].customer_name = "A";
    if (i < 10) {
      projects[i].summary = ProjectSummary{1, 0, 0, 3};
    }
  }
  // Read as a value so single members can be reached with find.
  const auto list = reply_to_value(reply::Projects{projects});
  ASSERT_TRUE(list);
  const auto &items = *list->as_array();
  // The four summary numbers map in order to ready, incomplete, errors and needsRounding:
  // {1,0,0,3} gives needsRounding 3.
  EXPECT_EQ(*items[0].find("summary"), *parse_json(R"({"ready":1,"incomplete":0,"errors":0,)"
                                                   R"("needsRounding":3})"));
  EXPECT_TRUE(items[10].find("summary")->is_null());
  EXPECT_TRUE(items[11].find("summary")->is_null());
  // An item with only the required fields set shows each default: null optionals, empty display
  // text and zero counts.
  EXPECT_EQ(text_of(reply::Projects{{projects[11]}}),
            R"([{"id":12,"name":"P","customerId":1,"customerName":"A","reference":null,)"
            R"("date":null,"notes":null,"updatedAt":null,"updatedDisplay":"",)"
            R"("constructionCount":0,"devisCount":0,"summary":null}])");
}

// One computed row and one bare manual row together pin the whole nested layout of an opened
// project.
TEST(AnswerWriter, OpenedProjectWithComputedAndBareRows) {
  workspace::OpenReply open;
  // The positional fields map in order to id, name, customerId, reference, date, notes, createdAt
  // and updatedAt.
  open.project = {5,           "Villa", 3, std::nullopt, "2024-02-03", std::nullopt, std::nullopt,
                  std::nullopt};
  open.customer = customer();
  // A manual row with nothing computed writes sortKey and quantity as 0, status incomplete, empty
  // inputs and issues, and null results and drawing.
  lines::ConstructionView bare;
  bare.id = 10;
  bare.position_code = "F2";
  bare.kind = lines::ConstructionKind::manual;
  bare.system_id = "example_system";
  open.constructions = {computed_row(), bare};
  open.summary = {1, 1, 0, 0};
  open.undo_label = "update_project";
  open.can_undo = true;
  open.plan_state = workspace::PlanState::out_of_date;
  const std::string text = text_of(reply::Opened{open});
  // The customer part is built from the Customer answer's own text, so both writers must produce
  // the same output for the same record.
  EXPECT_EQ(
      text,
      R"({"project":{"id":5,"name":"Villa","customerId":3,"reference":null,"date":"2024-02-03",)"
      R"("notes":null,"createdAt":null,"updatedAt":null},"customer":)" +
          text_of(reply::Customer{customer()}) +
          R"(,"constructions":[{"id":9,"sortKey":1024,"positionCode":"F1","kind":"catalogue",)"
          R"("quantity":2,"systemId":"example_system","typologyId":"casement_1",)"
          R"("inputs":{"height":{"authored":"1000","display":"1 000"},)"
          R"("width":{"authored":"1200","display":"1 200"}},"handing":null,"colour":null,)"
          R"("glazing":null,"notes":null,"glassItemId":null,"status":"ready",)"
          R"("issues":[{"code":"E_X","params":{"a":"1","b":"2"}}],)"
          R"("results":{"pieces":[{"role":"frame_top","profile":"P10","quantity":1,)"
          R"("length":"1200","exactNm":"1200000000","ends":["45","45"],)"
          R"("convention":"long_point"},{"role":"frame_side","profile":"P10","quantity":2,)"
          R"("length":"1000","exactNm":"1000000000","ends":["45","90"],"convention":"square",)"
          R"("article":{"id":"12","code":"P10","name":"Cadre"}}],"glass":[],)"
          R"("lengthAccessories":[],"accessories":[{"role":"hinge","accessory":"H1","count":2}]},)"
          R"("drawing":{"widthUm":1200000,"heightUm":1000000,"widthLabel":"1200",)"
          R"("heightLabel":"1000","leaves":[{"xUm":0,"widthUm":1200000,"kind":"casement",)"
          R"("hinge":null,"opens":"left"}],"handedMissing":true,)"
          R"("accessibleLabelKey":"drawing.casement",)"
          R"("accessibleParams":{"handing":"?","width":"1200"}}},)"
          R"({"id":10,"sortKey":0,"positionCode":"F2","kind":"manual","quantity":0,)"
          R"("systemId":"example_system","typologyId":null,"inputs":{},"handing":null,)"
          R"("colour":null,"glazing":null,"notes":null,"glassItemId":null,)"
          R"("status":"incomplete","issues":[],"results":null,"drawing":null}],)"
          R"("summary":{"ready":1,"incomplete":1,"errors":0,"needsRounding":0},)"
          R"("canUndo":true,"canRedo":false,"undoLabel":"update_project","redoLabel":null,)"
          R"("planState":"out_of_date"})");
  // The value holds the same content, members in byte order.
  const auto value = reply_to_value(reply::Opened{open});
  // The value path must not fail where the text path succeeded.
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, *parse_json(text));
  // Written back from the value, members come in byte order, so canRedo opens the object; only the
  // first 14 characters are compared.
  EXPECT_EQ(core::json::write_compact(*value).substr(0, 14), R"({"canRedo":fal)");
}

// An edit reply with nothing changed still writes every member: null labels, focus as id and
// field, and the plan state by its name.
TEST(AnswerWriter, EditedAndManualLines) {
  workspace::EditReply edit;
  edit.removed = {4, 7};
  edit.focus = workspace::Focus{4, "quantity"};
  edit.plan_state = workspace::PlanState::stale_version;
  EXPECT_EQ(text_of(reply::Edited{edit}),
            R"({"changed":[],"removed":[4,7],)"
            R"("summary":{"ready":0,"incomplete":0,"errors":0,"needsRounding":0},)"
            R"("canUndo":false,"canRedo":false,"undoLabel":null,"redoLabel":null,)"
            R"("focus":{"id":4,"field":"quantity"},"project":null,"planState":"stale_version"})");

  lines::ManualLineView line;
  line.id = 1;
  line.sort_key = 2;
  line.kind = lines::ManualLineKind::glass;
  line.item = lines::ItemRef{8, pricing::ItemKind::glass, "G4", "Float 4"};
  // The quantity stays the authored text, comma and all, rather than a number.
  line.quantity = "1,5";
  line.width = lines::InputView{"500", "500"};
  line.issues = {{"E_MANUAL_LINE_INVALID", {{"field", "height"}}}};
  // Unset manual-line fields such as label, length, the angles, convention and height are all
  // written as null.
  EXPECT_EQ(text_of(reply::ManualLines{{line}}),
            R"([{"id":1,"sortKey":2,"kind":"glass","item":{"id":8,"kind":"glass","code":"G4",)"
            R"("name":"Float 4"},"label":null,"quantity":"1,5","length":null,"startAngle":null,)"
            R"("endAngle":null,"convention":null,"width":{"authored":"500","display":"500"},)"
            R"("height":null,"issues":[{"code":"E_MANUAL_LINE_INVALID",)"
            R"("params":{"field":"height"}}]}])");
}

// The amount record goes through the core text writer directly, with centimes as an integer and
// the text as given; it is wrapped in an array so it can stand as a value.
TEST(AnswerWriter, SharedAmountRecord) {
  core::json::TextWriter w;
  w.begin_array();
  write_json(w, records::Amount{-125050, "-1 250,50"});
  w.end_array();
  EXPECT_EQ(w.text(), R"([{"centimes":-125050,"text":"-1 250,50"}])");
}

// Answers of a real workspace: the value of each equals its text read back,
// and the parts the self-test inspects alone equal their place in it.
TEST(AnswerValues, EqualTheTextReadBackForRealAnswers) {
  // Seeds one customer, one project with two constructions, cutting settings and workshop
  // rounding, so opening, editing, cutting and packing all have data.
  testing::RunningWorkspace ws;
  ws.exec("INSERT INTO customers (id, name) VALUES (1, 'Client');"
          "INSERT INTO projects (id, name, customer_id) VALUES (1, 'Villa', 1);"
          "INSERT INTO constructions (id, project_id, sort_key, position_code, quantity, "
          "system_id, typology_id, inputs) VALUES "
          "(1, 1, 0, 'A', 1, 'example_system', 'fixed_window', '{\"H\":\"1m\",\"W\":\"1.2m\"}'),"
          "(2, 1, 1, 'B', 2, 'example_system', 'casement_1', '{\"W\":\"800mm\"}');"
          "INSERT INTO cutting_settings (key, value) VALUES ('kerf', '3mm'), "
          "('start_trim', '10mm'), ('end_trim', '0mm'), ('min_offcut', '300mm');"
          "INSERT INTO workshop_rounding (output_kind, mode, increment) VALUES "
          "('cut_length', 'half_even', '1mm'), ('gasket_length', 'half_even', '1mm')");
  ws.start();
  // The requests run in order and build on one another: DraftOpen and CatalogueValidate use the
  // system copy made by CatalogueDuplicate just before them.
  const WorkspaceRequest requests[] = {
      ListCustomers{},
      CreateCustomer{{"Atelier \"Sud\"", std::nullopt, "Rue 2", std::nullopt}},
      ListCustomers{},
      ListProjects{},
      OpenProject{1},
      Edit{1, lines::InsertAfter{1}},
      Edit{1, lines::UpdateFields{2, {{"quantity", "3"}, {"handing", "left"}}}},
      Undo{1},
      Redo{1},
      GetRounding{},
      Catalogue{},
      CatalogueSystems{},
      GetCuttingSettings{},
      StockList{},
      StockProfiles{},
      ItemsList{},
      FinishesList{},
      ColoursList{},
      FamiliesList{},
      CutOptimize{1, false},
      CutBars{1, std::nullopt},
      PackViewRequest{{1, {"cut_list", "bars", "glass", "accessories", "constructions"}, "ar"}},
      CatalogueDuplicate{"example_system", "copy"},
      DraftOpen{"copy"},
      CatalogueValidate{"copy"},
  };
  for (const auto &request : requests) {
    // The request kind labels every failure message in the loop.
    const auto kind = core::enum_name(request_kind(request));
    auto result = ws.call(request);
    ASSERT_TRUE(result.has_value()) << kind << ": " << testing::error_text(result);
    const auto value = reply_to_value(*result);
    ASSERT_TRUE(value.has_value()) << kind;
    // serialize_reply_text takes its reply by value, so *result is copied here and stays usable
    // below.
    const auto text = serialize_reply_text(*result);
    ASSERT_TRUE(text.has_value()) << kind;
    EXPECT_EQ(*value, *parse_json(*text)) << kind;
    // A second value taken from the same reply must equal the first.
    EXPECT_EQ(*value, *reply_to_value(*result)) << kind;

    // For these three answers, the standalone helper must equal its part of the full value; for a
    // Pack answer that part is the whole value.
    if (const auto *opened = std::get_if<reply::Opened>(&*result)) {
      EXPECT_EQ(construction_rows_to_value(opened->value.constructions),
                *value->find("constructions"));
    } else if (const auto *cut = std::get_if<reply::Cut>(&*result)) {
      // The cut answer must carry a draft plan for the helper comparison to mean anything.
      ASSERT_TRUE(cut->value.draft.has_value());
      EXPECT_EQ(plan_meta_to_value(*cut->value.draft), *value->find("draft"));
    } else if (const auto *pack = std::get_if<reply::Pack>(&*result)) {
      EXPECT_EQ(pack_view_to_value(pack->value), *value);
    }
  }
  // The logo helper is compared with a Logo answer built directly rather than with one from the
  // workspace.
  EXPECT_EQ(string_to_value("data:image/png;base64,AA=="),
            *reply_to_value(reply::Logo{"data:image/png;base64,AA=="}));
}

} // namespace
} // namespace tobrek::app::workspace
