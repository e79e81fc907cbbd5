// A small stored plan for the pack and export tests: two constructions (a
// catalogue window A1 of quantity 2 and a manual construction B2), one cut
// group and one refused group, one glass size written two ways, a counted
// and a length accessory, and an excluded construction.
#pragma once

#include <string>

#include <fmt/format.h>

#include "cutting/testdata/plans.hpp"

namespace tobrek::app::documents::testdata {

using cutting::testdata::cut;
using cutting::testdata::mm;

// The two parameters replace the top-level `profiles` and `settings` members. The defaults give
// one profile with id "1" and trims of 10 mm at the start and 0 mm at the end, a 4 mm kerf and a
// 300 mm minimum offcut.
inline std::string
pack_snapshot(std::string profiles = R"([{"id":"1","code":"EX-100",)"
                                     R"("name":"Frame; outer","supplier":"S1"}])",
              std::string settings = R"({"end_trim":"0mm","kerf":"4mm",)"
                                     R"("min_offcut":"300mm",)"
                                     R"("start_trim":"10mm"})") {
  // Doubled braces are literal braces for fmt::format. The only single `{}` pairs sit after
  // "profiles" and "settings" and take the two arguments in that order, so a caller's JSON is
  // inserted unchanged. B2 has sortKey 1 and A1 has sortKey 2, the reverse of their order in the
  // array. Their glass is 600 by 900, written "600" in A1 and "600.0" in B2.
  return fmt::format(
      R"({{"accessories":[{{"code":"H-1","id":"10","name":"Hinge"}},)"
      R"({{"code":"G-1","id":"20","name":"Gasket","supplier":"S1"}}],)"
      R"("constructions":[)"
      R"({{"id":12,"sortKey":2,"positionCode":"=A1","quantity":2,"typologyName":"Window",)"
      R"("typologyNames":{{"fr":"Fenêtre","ar":"نافذة","en":"Window"}},"colour":"RAL 9016",)"
      R"("handing":"left","glazing":"4/16/4","notes":null,)"
      R"("drawing":{{"widthLabel":"1200","heightLabel":1000,"b":[1,2]}},)"
      R"("results":{{"pieces":[{{"x":1}}],"glass":[{{"role":"pane","width":"600","height":"900",)"
      R"("quantity":1,"widthExactNm":"600000000"}}],)"
      R"("lengthAccessories":[{{"role":"gasket","articleId":"20","length":"1200"}}],)"
      R"("accessories":[{{"role":"hinge","articleId":"10","count":3}}]}},)"
      R"("width":"1200","height":"1000",)"
      R"("roleNames":{{"frame_top":{{"fr":"Traverse haute","ar":"العارضة العليا","en":"Top rail"}},)"
      R"("pane":{{"fr":"Vitre","ar":"لوح","en":"Pane"}}}}}},)"
      R"({{"id":13,"sortKey":1,"positionCode":"B2","quantity":1,"typologyName":"Manual",)"
      R"("lines":[{{"n":1,"kind":"other","label":"Foam"}}],)"
      R"("results":{{"glass":[{{"role":"pane","width":"600.0","height":"900","quantity":2}}],)"
      R"("lengthAccessories":[],"accessories":[{{"role":"hinge","articleId":"10","count":2}}]}}}}],)"
      R"("duplicateCodes":[],"excluded":[{{"code":"C3","id":14,"status":"incomplete"}}],)"
      R"("format":1,"profiles":{},"settings":{},)"
      R"("systems":[{{"pin":null,"view":{{"id":"s","name":"Example","revision":3,)"
      R"("validation":"validated"}}}},{{"pin":{{"engine_version":"0.1.0"}},)"
      R"("view":{{"name":"Other","revision":1,"validation":"unvalidated"}}}}]}})",
      profiles, settings);
}

// One cut group of profile 1 and one refused group of the same profile.
inline opt::Plan pack_plan() {
  using cutting::testdata::group;
  // One 6500 mm new bar carries two 1200 mm frame_top cuts for construction 12 and an 800 mm sash
  // cut for 13. The scrap is 6500 − 10 − 3200 − 12 = 3278 mm. That is the bar less the default 10
  // mm start trim, the 3200 mm of cuts and three 4 mm kerfs.
  auto cut_group =
      group("1", "RAL 9016",
            {opt::BarPlan{
                opt::SourceNew{6500 * mm},
                {cut(12, "frame_top", 1200 * mm, "90", "90", opt::CutConvention::long_point),
                 cut(12, "frame_top", 1200 * mm, "90", "90", opt::CutConvention::long_point),
                 cut(13, "sash", 800 * mm)},
                opt::LeftoverScrap{6500 * mm - 10 * mm - 3200 * mm - 12 * mm}}});
  // An empty colour and no bars; the issue added next is what makes this the refused group.
  auto refused = group("1", "", {});
  // The pointer "/groups/1" matches this group's index, since it is second in the plan built
  // below.
  refused.errors.push_back(opt::make_issue(opt::OptIssueCode::no_bar_lengths, "/groups/1"));
  return cutting::testdata::plan({cut_group, refused});
}

} // namespace tobrek::app::documents::testdata
