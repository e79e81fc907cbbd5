// Any bytes: reading a catalogue document ends in a System or exactly one
// finding, and every System read survives its own text form.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/testdata/fuzz_splice.hpp"

#include "catalog/hash.hpp"
#include "catalog/reader.hpp"
#include "catalog/writer.hpp"

namespace {

// A document that uses every record, so that splices into it reach the
// typed readers (random bytes rarely get past the strict pass).
constexpr std::string_view kSeed =
    R"json({"id":"alu70","schema_version":1,"name":"Alu 70 \"Plus\"","supplier_name":"Fournisseur é","origin":"supplier","sources":[{"kind":"document","title":"Catalogue 2024","revision":"B","pages":"12-14"},{"url":"https://example.invalid/c.pdf","date":"2024-03-01","pages":"7","revision":"A","title":"Fiche","kind":"document"},{"kind":"fictional"}],"revision":3,"status":"published","validation":"validated","constants":[{"id":"JOINT","dim":"length","value":"6mm","source":{"kind":"fictional"}},{"id":"FLAG","dim":"boolean","value":"","source":{"kind":"document","title":"T","revision":"B","date":null,"pages":"12","url":null}}],"derived":[{"id":"GLASS_ALLOWANCE","dim":"length","formula":"2*BEAD + JOINT","source":{"kind":"fictional"}}],"rounding_defaults":[{"output_kind":"cut_length","default":{"kind":"policy","policy":{"mode":"half_away_from_zero","increment":"1mm"},"source":{"kind":"fictional"}}},{"default":{"source":{"kind":"fictional"},"kind":"supplier_silent"},"output_kind":"gasket_length"},{"output_kind":"cut_length","default":{"kind":"policy","policy":{"increment":"0mm","mode":"ceil"},"source":{"kind":"fictional"}}}],"measuring_default":{"convention":"short_point","source":{"kind":"fictional"}},"profiles":[{"id":"frame","code":"EX-100","name":"Example frame","bar_lengths":["6000mm","6500mm"]},{"id":"empty","code":"","name":"","bar_lengths":[]}],"accessories":[{"id":"key","code":"EX-K1","name":"Example corner key","unit":"piece"},{"id":"gasket","code":"EX-G","name":"Gasket","unit":"length"}],"typologies":[{"id":"casement_window","name":"Fenêtre à la française","inputs":[{"name":"W","dim":"length","min":"300mm","max":"3000mm"},{"name":"N","dim":"count","min":"2","max":"1"}],"roles":[{"id":"frame_top","outputs":[{"kind":"cut_length"},{"kind":"piece_count","position":null,"name":null}],"optional":false,"names":{"fr":"Traverse haute","ar":"العارضة العلوية","en":"Frame top"}},{"id":"glass","outputs":[{"kind":"glass_dimension","position":"width","name":"Gw"},{"kind":"glass_dimension","position":"height","name":""}],"optional":true,"names":null}],"rules":[{"id":"ft_len","role":"frame_top","output_kind":"cut_length","formula":"W - JOINT","condition":null,"target":{"id":"frame","kind":"profile"},"count_policy":null,"allow_zero":false,"rounding":null,"ends":{"start":"45","end":"45"},"measuring":null,"bounds":{"min":"250mm","source":{"kind":"fictional"}},"acknowledgements":[],"source":{"kind":"fictional"}},{"source":{"kind":"fictional"},"id":"ft_n","role":"frame_top","output_kind":"piece_count","formula":"2","target":{"kind":"profile","id":"frame"},"count_policy":{"kind":"exact"},"allow_zero":true},{"id":"g_w","role":"glass","output_kind":"glass_dimension","formula":"W +","condition":"W > 1550mm","target":{"kind":"glass","position":"width"},"count_policy":{"source":{"kind":"fictional"},"mode":"floor","kind":"rounded"},"rounding":{"mode":"half_even","increment":"2mm","source":{"kind":"fictional"}},"measuring":{"convention":"long_point","source":{"kind":"document","title":"T","revision":"B","pages":"1"}},"bounds":{"min":null,"max":"-3mm","source":{"kind":"fictional"}},"acknowledgements":[{"reason":"ok","condition_text":"W > 1550mm","span":{"note":[1,{"x":null}],"end":3,"start":9},"binding_hash":"abc"}],"source":{"kind":"fictional"}},{"id":"keys","role":"frame_top","output_kind":"accessory_count","formula":"4","condition":"","target":{"kind":"accessory","id":"key"},"source":{"kind":"fictional"}}],"drawing":{"width_input":"W","height_input":"H","leaves":[{"kind":"fixed"},{"kind":"casement","hinge":"handed"},{"kind":"sliding","opens":"left","hinge":null},{"kind":"door","hinge":"right","opens":"right"}],"source":{"kind":"fictional"}},"names":{"fr":"Fenêtre","ar":"","en":"Casement\twindow"}},{"id":"bare","name":"","inputs":[],"roles":[],"rules":[],"drawing":null,"names":null}]})json";

// Enforces two rules for one document. A failed read must report exactly one finding, and that
// finding must carry no span. A successful read must survive writing to text and reading back with
// both the value and the content hash unchanged.
void check(std::string_view bytes) {
  using namespace tobrek::core::catalog;
  // The result holds either a System or a list of findings.
  const auto read = system_from_json(bytes);
  if (!read) {
    // Zero findings, several findings, or a finding with a span all count as a broken reader.
    if (read.error().size() != 1 || read.error().front().span.has_value()) {
      // Aborting is how the fuzzer learns that this input breaks a rule.
      std::abort();
    }
    return;
  }
  // Re-reads the text form, which writes members in System's declared order.
  const auto again = system_from_json(system_to_text(*read));
  // Equal values must hash equal, so a hash mismatch here means the hash reads something the text
  // form does not carry.
  if (!again || *again != *read || system_content_hash(*again) != system_content_hash(*read)) {
    std::abort();
  }
}

} // namespace

// Fuzzer entry point, called once per generated input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // Each document the helper forms from the fuzzer bytes, whether raw or spliced into kSeed, goes
  // through check.
  tobrek::core::testing::check_raw_and_spliced(data, size, kSeed,
                                               [](std::string_view doc) { check(doc); });
  // libFuzzer expects 0 for every processed input.
  return 0;
}
