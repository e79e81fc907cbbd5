// Archives and small workbooks made in memory with libzip, for the tests,
// fuzz seeds and benchmarks of the workbook reader: the few parts a
// workbook needs, around the sheet XML a test writes itself.
#pragma once

#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tobrek::app::pricing::testing {

struct ZipPart {
  std::string name;
  std::string content;
  bool stored = false;                              // kept as it is rather than deflated
  std::optional<zip_int32_t> method = std::nullopt; // another method, over `stored`
};

// The bytes of an archive: `base` (an archive, or empty) with the parts
// added after its own, which are copied as they are, never expanded.
inline std::string zip_bytes(const std::vector<ZipPart> &parts, std::string_view base = {}) {
  zip_error_t error;
  zip_error_init(&error);
  // The archive owns its copy of `base`: adding parts rewrites its end.
  void *copy = base.empty() ? nullptr : std::malloc(base.size());
  if (copy)
    std::memcpy(copy, base.data(), base.size());
  zip_source_t *buffer = zip_source_buffer_create(copy, base.size(), copy != nullptr, &error);
  zip_t *zip =
      buffer ? zip_open_from_source(buffer, base.empty() ? ZIP_TRUNCATE : 0, &error) : nullptr;
  zip_error_fini(&error);
  if (!zip)
    throw std::runtime_error("zip_bytes: cannot open an archive in memory");
  zip_source_keep(buffer);
  for (const auto &part : parts) {
    zip_source_t *source = zip_source_buffer(zip, part.content.data(), part.content.size(), 0);
    const zip_int64_t index =
        source ? zip_file_add(zip, part.name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0)
      throw std::runtime_error("zip_bytes: cannot add " + part.name);
    const zip_int32_t method = part.method.value_or(part.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE);
    if (zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), method, 1) != 0)
      throw std::runtime_error("zip_bytes: cannot compress " + part.name);
  }
  if (zip_close(zip) != 0)
    throw std::runtime_error("zip_bytes: cannot write the archive");
  std::string out;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(buffer, &stat) != 0 || zip_source_open(buffer) != 0)
    throw std::runtime_error("zip_bytes: cannot read the archive back");
  out.resize(stat.size);
  const zip_int64_t got = zip_source_read(buffer, out.data(), out.size());
  zip_source_close(buffer);
  zip_source_free(buffer);
  if (got != static_cast<zip_int64_t>(out.size()))
    throw std::runtime_error("zip_bytes: short read");
  return out;
}

inline constexpr std::string_view main_ns =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view rel_ns =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A worksheet part around the rows ("<row>…</row>…").
inline std::string sheet_xml(std::string_view rows) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"") +
         std::string(main_ns) + "\"><sheetData>" + std::string(rows) + "</sheetData></worksheet>";
}

// A shared strings part of the texts, which must not need escaping.
inline std::string shared_strings_xml(const std::vector<std::string> &texts) {
  std::string out = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"") +
                    std::string(main_ns) + "\">";
  for (const auto &text : texts)
    out += "<si><t>" + text + "</t></si>";
  return out + "</sst>";
}

struct WorkbookParts {
  std::vector<std::pair<std::string, std::string>> sheets; // name, worksheet XML
  std::string shared_strings;                              // empty: no part
  std::string styles;                                      // empty: no part
  std::vector<ZipPart> extra;
};

inline std::vector<ZipPart> workbook_parts(const WorkbookParts &book) {
  std::vector<ZipPart> parts;
  parts.push_back(
      {"_rels/.rels",
       "<?xml version=\"1.0\"?><Relationships "
       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
       "Id=\"rId1\" Type=\"" +
           std::string(rel_ns) + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"});
  std::string workbook = "<?xml version=\"1.0\"?><workbook xmlns=\"" + std::string(main_ns) +
                         "\" xmlns:r=\"" + std::string(rel_ns) + "\"><sheets>";
  std::string rels = "<?xml version=\"1.0\"?><Relationships "
                     "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (std::size_t i = 0; i < book.sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    workbook += "<sheet name=\"" + book.sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" +
                n + "\"/>";
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + std::string(rel_ns) +
            "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    parts.push_back({"xl/worksheets/sheet" + n + ".xml", book.sheets[i].second});
  }
  if (!book.shared_strings.empty()) {
    rels += "<Relationship Id=\"rIdS\" Type=\"" + std::string(rel_ns) +
            "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    parts.push_back({"xl/sharedStrings.xml", book.shared_strings});
  }
  if (!book.styles.empty()) {
    rels += "<Relationship Id=\"rIdT\" Type=\"" + std::string(rel_ns) +
            "/styles\" Target=\"/xl/styles.xml\"/>";
    parts.push_back({"xl/styles.xml", book.styles});
  }
  parts.push_back({"xl/workbook.xml", workbook + "</sheets></workbook>"});
  parts.push_back({"xl/_rels/workbook.xml.rels", rels + "</Relationships>"});
  for (const auto &part : book.extra)
    parts.push_back(part);
  return parts;
}

// The bytes of a workbook of one sheet "S" holding the rows.
inline std::string one_sheet_workbook(std::string_view rows, std::string shared_strings = {},
                                      std::string styles = {}) {
  WorkbookParts book;
  book.sheets.push_back({"S", sheet_xml(rows)});
  book.shared_strings = std::move(shared_strings);
  book.styles = std::move(styles);
  return zip_bytes(workbook_parts(book));
}

} // namespace tobrek::app::pricing::testing
