/*
 * Reads one sheet of an .xlsx workbook held in memory into a grid of cell texts. read_xlsx_sheet
 * opens the bytes as a zip archive and checks the declared and actual expanded sizes of every
 * entry before any XML is read. It then follows the package relationships to the workbook part,
 * its shared strings, its styles and the chosen worksheet. Each XML part is streamed through expat
 * into an XmlReader subclass, whose failure field stops the parse. SheetReader turns each cell
 * into a CellValue, converts it to text and places it in the grid, checking the row, column, cell
 * and text limits as it goes.
 */
#include "pricing/workbook.hpp"

#include "store/try.hpp"

#include <expat.h>
#include <zip.h>
#include <zlib.h>

#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string_view>

namespace tobrek::app::pricing {

namespace {

using store::AppError;
using store::ErrorCode;

// Malformed archives and malformed XML content are reported with this one code, whatever part of
// them broke.
AppError unreadable() { return store::coded_error(ErrorCode::E_IMPORT_UNREADABLE); }

// ---------------------------------------------------------------- archive

struct ZipDiscard {
  // zip_discard releases the archive without writing anything, which fits an archive opened
  // read-only.
  void operator()(zip_t *zip) const { zip_discard(zip); }
};
struct ZipFileClose {
  void operator()(zip_file_t *file) const { zip_fclose(file); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipDiscard>;
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileClose>;

// The archive over the caller's bytes, which must outlive it.
std::expected<ZipPtr, AppError> open_archive(const std::string &bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // A freep of 0 means the source never frees the caller's bytes, so those bytes must outlive the
  // archive.
  zip_source_t *source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    zip_error_fini(&error);
    return std::unexpected(unreadable());
  }
  // ZIP_CHECKCONS makes libzip check the archive's consistency on open. ZIP_RDONLY rules out
  // writes.
  zip_t *zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  zip_error_fini(&error);
  if (!zip) {
    // A failed open leaves the source with the caller, so it is freed here. After a successful
    // open the archive owns the source, and ZipDiscard releases both.
    zip_source_free(source);
    return std::unexpected(unreadable());
  }
  return ZipPtr(zip);
}

// Keeps the running sum from wrapping. For example, a = UINT64_MAX - 5 and b = 10 give UINT64_MAX,
// which still exceeds the limit instead of becoming a small number.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// The declared sizes from the central directory first, then the content
// itself expanded and thrown away, never more than one byte past the bound.
std::expected<void, AppError> guard_sizes(zip_t *zip) {
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  if (count < 0)
    return std::unexpected(unreadable());
  std::uint64_t declared = 0;
  // Entry names seen so far; a second entry of the same name is refused below.
  std::set<std::string, std::less<>> names;
  struct Declared {
    std::uint64_t size;
    std::optional<std::uint32_t> crc;
  };
  std::vector<Declared> entries;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_SIZE) || !(stat.valid & ZIP_STAT_NAME))
      return std::unexpected(unreadable());
    // A workbook is stored or deflated; the archive library would expand
    // other methods too (bzip2, xz…), which no workbook writer uses.
    if (!(stat.valid & ZIP_STAT_COMP_METHOD) ||
        (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE))
      return std::unexpected(unreadable());
    // Two parts of one name would make the workbook mean two things.
    if (!names.emplace(stat.name).second)
      return std::unexpected(unreadable());
    // Declared sizes are summed over all entries and checked once after the loop. This refuses an
    // oversized archive before any content is expanded.
    declared = saturating_add(declared, stat.size);
    entries.push_back(
        {stat.size, stat.valid & ZIP_STAT_CRC ? std::optional(stat.crc) : std::nullopt});
  }
  if (declared > import_expanded_limit)
    return std::unexpected(store::coded_error(ErrorCode::E_IMPORT_UNCOMPRESSED_TOO_BIG));

  // The bound is one past the limit: reaching it proves the content exceeds the limit. Because
  // room never asks for more than bound - expanded, reading stops at most one byte past the limit.
  constexpr std::uint64_t bound = import_expanded_limit + 1;
  std::uint64_t expanded = 0;
  // One buffer is reused for every entry; the content is only counted and checksummed, then
  // dropped.
  std::array<char, 65536> buffer;
  for (zip_int64_t i = 0; i < count; ++i) {
    ZipFilePtr file(zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0));
    if (!file)
      return std::unexpected(unreadable());
    // The size and checksum are compared here too: the archive library
    // expands a content to its end whatever its entry declares.
    const Declared &entry = entries[static_cast<std::size_t>(i)];
    std::uint64_t length = 0;
    uLong crc = crc32(0, nullptr, 0);
    while (true) {
      // For example, with limit L and expanded at L - 10, room is 11. If all 11 bytes arrive,
      // expanded becomes L + 1 = bound and the import is refused.
      const std::uint64_t room = std::min<std::uint64_t>(buffer.size(), bound - expanded);
      const zip_int64_t got = zip_fread(file.get(), buffer.data(), room);
      if (got < 0)
        return std::unexpected(unreadable());
      if (got == 0)
        break;
      expanded += static_cast<std::uint64_t>(got);
      length += static_cast<std::uint64_t>(got);
      if (expanded >= bound)
        return std::unexpected(store::coded_error(ErrorCode::E_IMPORT_UNCOMPRESSED_TOO_BIG));
      // Checked on each chunk, so an entry longer than it declares is stopped as soon as it passes
      // that size rather than at its end.
      if (length > entry.size)
        return std::unexpected(unreadable());
      crc = crc32(crc, reinterpret_cast<const Bytef *>(buffer.data()), static_cast<uInt>(got));
    }
    // When the entry carries no CRC, only the checksum comparison is skipped. The length must
    // still match the declared size exactly.
    if (length != entry.size || (entry.crc && *entry.crc != crc))
      return std::unexpected(unreadable());
  }
  return {};
}

// ---------------------------------------------------------------- XML

constexpr char ns_separator = '\x01';

// The local part of an expanded name ("uri\x01local" or "local").
std::string_view local_name(const XML_Char *name) {
  // The local part follows the last separator. A name with no namespace has no separator and is
  // returned whole.
  std::string_view text(name);
  if (auto at = text.rfind(ns_separator); at != std::string_view::npos)
    text.remove_prefix(at + 1);
  return text;
}

// The value of the attribute with that local name, in no namespace or, when
// `namespaced`, in any namespace.
std::optional<std::string_view> attribute(const XML_Char **attrs, std::string_view name,
                                          bool namespaced = false) {
  // expat passes attributes as a null-terminated array of alternating name and value pointers,
  // hence the step of two.
  for (; attrs && *attrs; attrs += 2) {
    const std::string_view full(attrs[0]);
    // A plain lookup skips namespaced attributes of the same local name, and a namespaced lookup
    // skips plain ones. For example, on <sheet name="S" r:id="rId1"/>, attribute(attrs, "id",
    // true) gives "rId1".
    const bool has_ns = full.find(ns_separator) != std::string_view::npos;
    if (has_ns == namespaced && local_name(attrs[0]) == name)
      return std::string_view(attrs[1]);
  }
  return std::nullopt;
}

// What a part's reader does with the parse events. A reader that meets a
// refusal sets `failure`, and the parse stops there.
struct XmlReader {
  virtual ~XmlReader() = default;
  virtual void start(std::string_view name, const XML_Char **attrs) = 0;
  virtual void end(std::string_view name) = 0;
  // Readers that ignore character data need not override this.
  virtual void text(std::string_view) {}
  // Set by any handler. Each expat callback checks it right after the reader returns.
  std::optional<AppError> failure;
};

struct ParserFree {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// Handed to expat as user data, so the free callbacks can reach both the reader and the parser
// they must stop.
struct ParseState {
  XML_Parser parser;
  XmlReader *reader;
  bool doctype = false;
};

void on_start(void *data, const XML_Char *name, const XML_Char **attrs) {
  auto *state = static_cast<ParseState *>(data);
  state->reader->start(local_name(name), attrs);
  // XML_FALSE aborts the parse rather than suspending it. XML_Parse then returns an error status,
  // which parse_entry turns into the reader's failure.
  if (state->reader->failure)
    XML_StopParser(state->parser, XML_FALSE);
}
void on_end(void *data, const XML_Char *name) {
  auto *state = static_cast<ParseState *>(data);
  state->reader->end(local_name(name));
  if (state->reader->failure)
    XML_StopParser(state->parser, XML_FALSE);
}
void on_text(void *data, const XML_Char *text, int length) {
  auto *state = static_cast<ParseState *>(data);
  state->reader->text(std::string_view(text, static_cast<std::size_t>(length)));
  if (state->reader->failure)
    XML_StopParser(state->parser, XML_FALSE);
}
// A workbook part has no use for a DTD; one that declares it is refused
// before any of its declarations is read.
void on_doctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *, int) {
  auto *state = static_cast<ParseState *>(data);
  state->doctype = true;
  // With no reader failure set, the stopped parse makes parse_entry report the part as unreadable.
  XML_StopParser(state->parser, XML_FALSE);
}

// Streams the archive entry through expat into the reader.
std::expected<void, AppError> parse_entry(zip_t *zip, zip_uint64_t index, XmlReader &reader) {
  ZipFilePtr file(zip_fopen_index(zip, index, 0));
  if (!file)
    return std::unexpected(unreadable());
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree> parser(
      XML_ParserCreateNS(nullptr, ns_separator));
  if (!parser)
    return std::unexpected(AppError::other("the XML reader could not start"));
  ParseState state{parser.get(), &reader};
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(parser.get(), on_start, on_end);
  XML_SetCharacterDataHandler(parser.get(), on_text);
  XML_SetStartDoctypeDeclHandler(parser.get(), on_doctype);
  // External parameter entities are never parsed.
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  std::array<char, 65536> buffer;
  while (true) {
    const zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
    if (got < 0)
      return std::unexpected(unreadable());
    // A zero-byte read ends the entry. Passing isFinal lets expat report an unclosed document as
    // an error.
    const bool last = got == 0;
    if (XML_Parse(parser.get(), buffer.data(), static_cast<int>(got), last) != XML_STATUS_OK) {
      // The reader's own error wins over the generic one, so a limit error such as too many rows
      // reaches the caller with its code and parameters.
      if (reader.failure)
        return std::unexpected(std::move(*reader.failure));
      return std::unexpected(unreadable());
    }
    if (last)
      break;
  }
  // Covers a failure that was set without XML_Parse returning an error status.
  if (reader.failure)
    return std::unexpected(std::move(*reader.failure));
  return {};
}

std::expected<void, AppError> parse_part(zip_t *zip, const std::string &name, XmlReader &reader) {
  // Parts are found by their exact name. An absent part is unreadable.
  const zip_int64_t index = zip_name_locate(zip, name.c_str(), 0);
  if (index < 0)
    return std::unexpected(unreadable());
  return parse_entry(zip, static_cast<zip_uint64_t>(index), reader);
}

bool has_part(zip_t *zip, const std::string &name) {
  return zip_name_locate(zip, name.c_str(), 0) >= 0;
}

// ---------------------------------------------------------------- package

// A relationship target made a part name: relative to the folder of the
// part that points to it, or from the package root when it starts with
// "/". Empty when it climbs out of the package.
std::string resolve_target(std::string_view folder, std::string_view target) {
  // For example, folder "xl/" with target "worksheets/sheet1.xml" gives
  // "xl/worksheets/sheet1.xml". A target of "/xl/styles.xml" gives "xl/styles.xml". Folder "" with
  // target "../x" gives "", because ".." has nothing to pop.
  std::string joined = target.starts_with('/') ? std::string(target.substr(1))
                                               : std::string(folder) + std::string(target);
  std::vector<std::string> parts;
  std::size_t at = 0;
  // Looping while at <= size also takes the segment after the last slash. Empty segments from
  // doubled or trailing slashes are dropped.
  while (at <= joined.size()) {
    const std::size_t slash = std::min(joined.find('/', at), joined.size());
    const std::string part = joined.substr(at, slash - at);
    if (part == "..") {
      if (parts.empty())
        return {};
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string out;
  for (const auto &part : parts)
    out += (out.empty() ? "" : "/") + part;
  return out;
}

std::string folder_of(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  // The folder keeps its trailing slash so a target can be appended directly. A part at the
  // package root has folder "".
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels"
std::string rels_of(std::string_view part) {
  // For the package itself, part "" gives "_rels/.rels".
  const std::string folder = folder_of(part);
  return folder + "_rels/" + std::string(part.substr(folder.size())) + ".rels";
}

struct Relationship {
  std::string type; // the last segment of the type URI: "worksheet", "styles", ...
  std::string target;
};

// Keeps each internal relationship by its Id. The type is cut to the last segment of its URI, so
// callers compare it against short names. A repeated Id keeps the later entry.
struct RelationshipsReader final : XmlReader {
  std::string folder;
  std::map<std::string, Relationship, std::less<>> by_id;
  void start(std::string_view name, const XML_Char **attrs) override {
    if (name != "Relationship")
      return;
    const auto id = attribute(attrs, "Id");
    const auto type = attribute(attrs, "Type");
    const auto target = attribute(attrs, "Target");
    // A relationship missing any of the three attributes makes the whole part unreadable.
    if (!id || !type || !target) {
      failure = unreadable();
      return;
    }
    // When TargetMode is absent the comparison is false, so the relationship is kept. External
    // targets are not parts of the package and are left out.
    if (attribute(attrs, "TargetMode") == "External")
      return;
    const std::size_t slash = type->rfind('/');
    by_id.insert_or_assign(
        std::string(*id),
        Relationship{std::string(slash == std::string_view::npos ? *type : type->substr(slash + 1)),
                     resolve_target(folder, *target)});
  }
  void end(std::string_view) override {}
};

std::expected<std::map<std::string, Relationship, std::less<>>, AppError>
read_relationships(zip_t *zip, std::string_view part) {
  RelationshipsReader reader;
  // Targets resolve against the folder of the part that owns the relationships, not the _rels
  // folder that holds them.
  reader.folder = folder_of(part);
  TOBREK_TRY(parse_part(zip, rels_of(part), reader));
  return std::move(reader.by_id);
}

struct SheetEntry {
  std::string name;
  std::string relationship;
};

// Collects each sheet's name and relationship id in document order; that order is the index
// read_xlsx_sheet's `sheet` counts. Only sheet elements inside sheets are taken.
struct WorkbookReader final : XmlReader {
  std::vector<SheetEntry> sheets;
  bool in_sheets = false;
  void start(std::string_view name, const XML_Char **attrs) override {
    if (name == "sheets") {
      in_sheets = true;
    } else if (in_sheets && name == "sheet") {
      const auto sheet_name = attribute(attrs, "name");
      // The relationship id is the namespaced r:id attribute, so the lookup asks for a namespaced
      // "id".
      const auto id = attribute(attrs, "id", true);
      if (!sheet_name || !id) {
        failure = unreadable();
        return;
      }
      sheets.push_back({std::string(*sheet_name), std::string(*id)});
    }
  }
  void end(std::string_view name) override {
    if (name == "sheets")
      in_sheets = false;
  }
};

// The shared strings: each item's text runs joined, phonetic runs left out.
struct SharedStringsReader final : XmlReader {
  std::vector<std::string> strings;
  bool in_item = false;
  // A counter rather than a flag, so phonetic text stays excluded until every open rPh has ended.
  int phonetic = 0;
  bool in_text = false;
  void start(std::string_view name, const XML_Char **) override {
    if (name == "si") {
      in_item = true;
      // A string is added at every si, even one with no text, so positions stay equal to the
      // indexes that cells refer to.
      strings.emplace_back();
    } else if (name == "rPh") {
      ++phonetic;
    } else if (name == "t" && in_item && phonetic == 0) {
      in_text = true;
    }
  }
  void end(std::string_view name) override {
    if (name == "si")
      in_item = false;
    else if (name == "rPh")
      --phonetic;
    else if (name == "t")
      in_text = false;
  }
  void text(std::string_view data) override {
    if (in_text)
      strings.back().append(data);
  }
};

// Rejects empty text, signs, trailing characters and values too large for 32 bits. For example,
// "12a" gives nothing.
std::optional<std::uint32_t> read_u32(std::string_view text) {
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// Which cell formats show dates: the number format of each format record.
struct StylesReader final : XmlReader {
  std::map<std::uint32_t, std::string> custom;
  std::vector<std::uint32_t> format_ids;
  bool in_formats = false;
  bool in_cell_formats = false;
  void start(std::string_view name, const XML_Char **attrs) override {
    if (name == "numFmts") {
      in_formats = true;
    } else if (name == "cellXfs") {
      in_cell_formats = true;
    } else if (in_formats && name == "numFmt") {
      const auto id = attribute(attrs, "numFmtId");
      const auto code = attribute(attrs, "formatCode");
      const auto number = id ? read_u32(*id) : std::nullopt;
      if (!number || !code) {
        failure = unreadable();
        return;
      }
      custom[*number] = std::string(*code);
    } else if (in_cell_formats && name == "xf") {
      const auto id = attribute(attrs, "numFmtId");
      // An xf record without numFmtId counts as format 0.
      const auto number = id ? read_u32(*id) : std::optional<std::uint32_t>(0);
      if (!number) {
        failure = unreadable();
        return;
      }
      format_ids.push_back(*number);
    }
  }
  void end(std::string_view name) override {
    if (name == "numFmts")
      in_formats = false;
    else if (name == "cellXfs")
      in_cell_formats = false;
  }
  // One flag per cell format, in cellXfs order. A built-in id with no custom code is judged by its
  // id alone.
  std::vector<bool> dates() const {
    std::vector<bool> out;
    for (std::uint32_t id : format_ids) {
      const auto code = custom.find(id);
      out.push_back(is_date_format(id, code == custom.end() ? std::string_view() : code->second));
    }
    return out;
  }
};

// ---------------------------------------------------------------- cells

constexpr std::uint64_t max_sheet_rows = 1048576;
constexpr std::uint64_t max_sheet_columns = 16384;

struct CellRef {
  std::uint64_t row = 0; // from 0
  std::uint64_t column = 0;
};

// Reads up to three capital letters in base 26 with A = 1, then a row number. For example, "AB12"
// gives column 1*26 + 2 = 28 and row 12, so {11, 27} from zero. Lowercase letters, a missing
// letter part, a fourth letter or row 0 give nothing. "XFD" is the largest column: 24*676 + 6*26 +
// 4 = 16384.
std::optional<CellRef> parse_ref(std::string_view ref) {
  std::uint64_t column = 0;
  std::size_t at = 0;
  while (at < ref.size() && ref[at] >= 'A' && ref[at] <= 'Z' && at < 3)
    column = column * 26 + static_cast<std::uint64_t>(ref[at++] - 'A' + 1);
  std::uint64_t row = 0;
  const auto digits = ref.substr(at);
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), row);
  if (at == 0 || ec != std::errc() || end != digits.data() + digits.size() || row == 0 ||
      row > max_sheet_rows || column > max_sheet_columns)
    return std::nullopt;
  return CellRef{row - 1, column - 1};
}

// Trims ASCII white space and parses with from_chars, which ignores the locale. Infinities and NaN
// are refused, along with any text left over.
std::optional<double> parse_number(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                           text.front() == '\r'))
    text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
    text.remove_suffix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// Known error texts map to a CellErrorKind, and two of them map to getting_data. Text not starting
// with '#' makes the cell malformed.
std::optional<CellValue> error_value(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, CellErrorKind>, 9> kinds{{
      {"#DIV/0!", CellErrorKind::div0},
      {"#N/A", CellErrorKind::na},
      {"#NAME?", CellErrorKind::name},
      {"#NULL!", CellErrorKind::null},
      {"#NUM!", CellErrorKind::num},
      {"#REF!", CellErrorKind::ref},
      {"#VALUE!", CellErrorKind::value},
      {"#GETTING_DATA", CellErrorKind::getting_data},
      {"#DATA!", CellErrorKind::getting_data},
  }};
  for (const auto &[name, kind] : kinds)
    if (text == name)
      return CellErrorValue{kind};
  // A newer spreadsheet's error ("#SPILL!", "#CALC!") keeps its own text
  // rather than refusing the whole list.
  if (text.starts_with('#'))
    return std::string(text);
  return std::nullopt;
}

// The chosen sheet streamed into the grid, each limit checked as a cell
// lands.
struct SheetReader final : XmlReader {
  // These references point at vectors owned by read_xlsx_sheet, which must outlive the reader.
  const std::vector<std::string> &shared;
  const std::vector<bool> &dates;
  Decimal decimal;
  const std::optional<std::vector<records::ColumnRole>> &columns;

  // Rows are indexed from 0. Each row is only as long as its last non-empty cell.
  Rows grid;
  // The sum of every placed text's length, checked against the sheet's text limit.
  std::uint64_t text_total = 0;
  // sheet_data stays true after sheetData closes, so read_xlsx_sheet can refuse a worksheet that
  // has none. in_data holds only while inside it.
  bool sheet_data = false;
  bool in_data = false;

  // The row and cell being read.
  std::uint64_t row = 0;
  // A row without r follows the previous row. Before any row has started, it stays at 0.
  bool row_started = false;
  // Reset on each row, so the first cell without r in a row lands in column 0.
  std::optional<std::uint64_t> last_column;
  bool in_cell = false;
  CellRef at;
  std::string type;
  std::uint32_t style = 0;
  bool has_value = false;
  bool in_value = false;
  bool in_inline = false;
  bool inline_text = false;
  int phonetic = 0;
  bool in_text = false;
  std::string value;

  SheetReader(const std::vector<std::string> &shared, const std::vector<bool> &dates,
              Decimal decimal, const std::optional<std::vector<records::ColumnRole>> &columns)
      : shared(shared), dates(dates), decimal(decimal), columns(columns) {}

  void start(std::string_view name, const XML_Char **attrs) override {
    if (name == "sheetData") {
      sheet_data = in_data = true;
      return;
    }
    if (!in_data)
      return;
    if (name == "row") {
      if (const auto r = attribute(attrs, "r")) {
        const auto number = read_u32(*r);
        if (!number || *number == 0 || *number > max_sheet_rows) {
          failure = unreadable();
          return;
        }
        // The r attribute counts rows from 1.
        row = *number - 1;
      } else if (row_started) {
        ++row;
      }
      row_started = true;
      last_column.reset();
    } else if (name == "c") {
      start_cell(attrs);
    } else if (in_cell && name == "v") {
      in_value = true;
      has_value = true;
    } else if (in_cell && name == "is") {
      in_inline = true;
    } else if (in_inline && name == "rPh") {
      ++phonetic;
    } else if (in_inline && name == "t" && phonetic == 0) {
      in_text = true;
      inline_text = true;
    }
  }

  void start_cell(const XML_Char **attrs) {
    in_cell = true;
    if (const auto r = attribute(attrs, "r")) {
      const auto ref = parse_ref(*r);
      if (!ref) {
        failure = unreadable();
        return;
      }
      at = *ref;
    } else {
      // For example, after a cell in column C (index 2), a cell without r lands at index 3.
      at = CellRef{row, last_column ? *last_column + 1 : 0};
      if (at.column >= max_sheet_columns) {
        failure = unreadable();
        return;
      }
    }
    // A cell reference also moves the current row, so a later row without r continues from it.
    row = at.row;
    row_started = true;
    last_column = at.column;
    // A cell with no t attribute is a number.
    type = std::string(attribute(attrs, "t").value_or("n"));
    style = 0;
    if (const auto s = attribute(attrs, "s")) {
      const auto number = read_u32(*s);
      if (!number) {
        failure = unreadable();
        return;
      }
      style = *number;
    }
    // Reset for every cell, so a value from the previous cell is never reused.
    has_value = inline_text = false;
    value.clear();
  }

  void end(std::string_view name) override {
    if (name == "sheetData") {
      in_data = false;
    } else if (!in_data) {
      return;
    } else if (name == "v") {
      in_value = false;
    } else if (name == "t") {
      in_text = false;
    } else if (name == "rPh" && in_inline) {
      --phonetic;
    } else if (name == "is") {
      in_inline = false;
    } else if (name == "c" && in_cell) {
      in_cell = false;
      // A cell whose content cannot be read makes the whole sheet unreadable.
      auto cell = cell_value();
      if (!cell) {
        failure = unreadable();
        return;
      }
      place(*cell);
    }
  }

  // expat may deliver one text in several chunks, so they are appended.
  void text(std::string_view data) override {
    if (in_value || in_text)
      value.append(data);
  }

  // The cell's value; nothing when its content is malformed.
  std::optional<CellValue> cell_value() const {
    if (type == "inlineStr")
      return inline_text ? CellValue(value) : CellValue(EmptyCell{});
    // For the other types, a missing or empty v makes the cell empty.
    if (!has_value || value.empty())
      return EmptyCell{};
    if (type == "n") {
      const auto number = parse_number(value);
      if (!number)
        return std::nullopt;
      // A style index past the flags, such as any index when the workbook has no styles part,
      // leaves the number plain.
      if (style < dates.size() && dates[style])
        return DateTime{*number};
      return *number;
    }
    if (type == "s") {
      const auto index = read_u32(value);
      if (!index || *index >= shared.size())
        return std::nullopt;
      return shared[*index];
    }
    if (type == "str")
      return value;
    if (type == "b") {
      if (value == "1" || value == "true")
        return true;
      if (value == "0" || value == "false")
        return false;
      return std::nullopt;
    }
    if (type == "e")
      return error_value(value);
    // The text of a d cell is kept as given.
    if (type == "d")
      return IsoText{value};
    return std::nullopt;
  }

  // Without column roles, every column uses the requested decimal mark. With roles, only price
  // columns use it and every other column uses a dot.
  Decimal mark_of(std::uint64_t column) const {
    if (!columns)
      return decimal;
    if (column < columns->size() && (*columns)[column].role == records::ColumnRole::Role::price)
      return decimal;
    return Decimal::dot;
  }

  void place(const CellValue &cell) {
    // Empty cells are skipped before any limit check, so they never count against the limits.
    if (std::holds_alternative<EmptyCell>(cell))
      return;
    // at.row counts from 0, so the index equal to the limit is the first row past it.
    if (at.row >= import_rows_limit) {
      failure = limit_error(ErrorCode::E_IMPORT_TOO_MANY_ROWS, import_rows_limit);
      return;
    }
    if (at.column >= import_columns_limit) {
      failure = limit_error(ErrorCode::E_IMPORT_TOO_MANY_COLUMNS, import_columns_limit);
      return;
    }
    std::string text = cell_text(cell, mark_of(at.column));
    // This error also names the row, counted from 1.
    if (text.size() > import_cell_limit) {
      failure =
          store::error_with_value(limit_error(ErrorCode::E_IMPORT_CELL_TOO_LONG, import_cell_limit),
                                  "row", std::to_string(at.row + 1));
      return;
    }
    text_total += text.size();
    if (text_total > import_sheet_text_limit) {
      failure = limit_error(ErrorCode::E_IMPORT_TEXT_TOO_BIG, import_sheet_text_limit);
      return;
    }
    // Rows and cells in between stay empty, and cells may arrive in any order. A later cell with
    // the same reference overwrites the earlier one.
    if (grid.size() <= at.row)
      grid.resize(at.row + 1);
    auto &cells = grid[at.row];
    if (cells.size() <= at.column)
      cells.resize(at.column + 1);
    cells[at.column] = std::move(text);
  }
};

} // namespace

bool is_date_format(std::uint32_t id, std::string_view code) {
  // Built-in format ids in these ranges count as dates whatever their code.
  if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
      (id >= 50 && id <= 58))
    return true;
  // Scans the code while skipping quoted literals, escaped and padding characters, and bracketed
  // sections. Any other d, m, y, h or s letter marks a date. For example, "0.00\"m\"" is not a
  // date, "[Red]0.00" is not, and "[h]:mm" and "dd/mm/yyyy" are. An unclosed quote or bracket
  // gives false.
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') {
      const std::size_t close = code.find('"', i + 1);
      if (close == std::string_view::npos)
        return false;
      i = close;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i; // the next character is shown as it is, or is padding
    } else if (c == '[') {
      const std::size_t close = code.find(']', i + 1);
      if (close == std::string_view::npos)
        return false;
      // Elapsed time ([h], [mm], [ss]) is a duration; colours, conditions
      // and locales are not.
      const std::string_view inside = code.substr(i + 1, close - i - 1);
      if (!inside.empty() && inside.find_first_not_of("hHmMsS") == std::string_view::npos)
        return true;
      i = close;
    } else if (std::string_view("dDmMyYhHsS").find(c) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

std::expected<ImportRead, AppError>
read_xlsx_sheet(std::string bytes, std::uint64_t sheet, Decimal decimal,
                const std::optional<std::vector<records::ColumnRole>> &columns) {
  ImportRead out;
  const std::string_view parts[] = {bytes};
  // The digest is taken over the raw file bytes before the archive is opened.
  out.digest = sha256_hex_of_parts(parts);

  // The archive reads `bytes` in place. bytes is this function's own parameter, so it outlives the
  // archive, which is destroyed first.
  auto zip = open_archive(bytes);
  TOBREK_TRY(zip);
  // Runs before any XML part is parsed, so nothing from an archive over the limit is read.
  TOBREK_TRY(guard_sizes(zip->get()));

  // "" selects the package-level relationships, _rels/.rels.
  auto package = read_relationships(zip->get(), "");
  TOBREK_TRY(package);
  // Relationships are ordered by Id, so the first officeDocument by Id is taken. An empty target
  // means it climbed out of the package.
  const auto document = std::find_if(package->begin(), package->end(), [](const auto &entry) {
    return entry.second.type == "officeDocument";
  });
  if (document == package->end() || document->second.target.empty())
    return std::unexpected(unreadable());
  const std::string workbook_part = document->second.target;

  WorkbookReader workbook;
  TOBREK_TRY(parse_part(zip->get(), workbook_part, workbook));
  auto parts_of = read_relationships(zip->get(), workbook_part);
  TOBREK_TRY(parts_of);
  // Gives the first target of that type, in Id order.
  const auto part_of_type = [&](std::string_view type) -> std::optional<std::string> {
    for (const auto &[id, relationship] : *parts_of)
      if (relationship.type == type)
        return relationship.target;
    return std::nullopt;
  };

  SharedStringsReader shared;
  // Both parts are optional. Without shared strings, any s cell is malformed; without styles, no
  // number is read as a date.
  if (const auto part = part_of_type("sharedStrings"))
    TOBREK_TRY(parse_part(zip->get(), *part, shared));
  StylesReader styles;
  if (const auto part = part_of_type("styles"))
    TOBREK_TRY(parse_part(zip->get(), *part, styles));
  const std::vector<bool> dates = styles.dates();

  // Sheet names in workbook order, the order `sheet` counts.
  for (const auto &entry : workbook.sheets)
    out.sheets.push_back(entry.name);
  // An index past the last sheet is reported as a mapping error on the sheet field, not as an
  // unreadable file.
  if (sheet >= workbook.sheets.size())
    return std::unexpected(
        store::error_with_param(store::coded_error(ErrorCode::E_IMPORT_MAPPING), "field", "sheet"));

  const auto relationship = parts_of->find(workbook.sheets[sheet].relationship);
  // The sheet's relationship must exist, be a worksheet and point at a part present in the
  // archive.
  if (relationship == parts_of->end() || relationship->second.type != "worksheet" ||
      !has_part(zip->get(), relationship->second.target))
    return std::unexpected(unreadable());
  SheetReader cells(shared.strings, dates, decimal, columns);
  TOBREK_TRY(parse_part(zip->get(), relationship->second.target, cells));
  // A worksheet that parsed but had no sheetData is refused.
  if (!cells.sheet_data)
    return std::unexpected(unreadable());
  out.rows = std::move(cells.grid);
  return out;
}

} // namespace tobrek::app::pricing
