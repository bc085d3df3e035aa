// The "devmode" section: the public devmode's fields and the private record.

#include "jobfile/reader.h"
#include "publicfields.h"

#include <cmath>

namespace vq::host::jobfile {

namespace {

// Flags the fields DefaultPublicDevmode fills in as set. ReadPublicDevmode only ORs further flags
// in, so a job that names a few fields keeps all of these.
constexpr DWORD kDefaultDevmodeFields =
    DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_SCALE | DM_COPIES |
    DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX | DM_YRESOLUTION | DM_TTOPTION |
    DM_COLLATE | DM_FORMNAME | DM_ICMMETHOD | DM_ICMINTENT | DM_MEDIATYPE | DM_DITHERTYPE;

constexpr const char kFormNameKey[] = "dmFormName";

}  // namespace

// Each of the three parts is optional, and an absent one leaves that part of `devmode` as the
// caller passed it.
void Reader::ReadDevmode(const Json& section, const std::string& path, DevmodeSpec& devmode) const {
  CheckKeys(section, path, {"public", "private", "privateRecord"});
  if (const Json* v = Find(section, "public")) {
    ReadPublicDevmode(*v, Member(path, "public"), devmode.publicDevmode);
  }
  if (const Json* v = Find(section, "private")) {
    ReadPrivateFields(*v, Member(path, "private"), devmode.privateFields);
  }
  if (const Json* v = Find(section, "privateRecord")) {
    devmode.privateRecord = PrivateRecord(*v, Member(path, "privateRecord"));
  }
}

// Lays the given keys over the devmode already there: fields not named keep their values, and each
// one written also gets its DM_ flag in dmFields. The form name is handled before the table lookup
// because kPublicFields describes only SHORT and DWORD members.
void Reader::ReadPublicDevmode(const Json& value, const std::string& path,
                               DEVMODEW& devmode) const {
  ExpectObject(value, path);
  for (const auto& [key, item] : value.items()) {
    const std::string p = Member(path, key);
    if (key == kFormNameKey) {
      const std::string name = String(item, p);
      if (!CopyToField(devmode.dmFormName, name)) {
        // The array holds CCHFORMNAME (32) units including the terminating null, hence the limit
        // of 31.
        Fail(p, "is longer than " + std::to_string(CCHFORMNAME - 1) + " UTF-16 units");
      }
      devmode.dmFields |= DM_FORMNAME;
      continue;
    }
    const PublicField* field = nullptr;
    for (const auto& f : kPublicFields) {
      if (key == f.key) field = &f;
    }
    if (field == nullptr) Fail(p, "unknown key");
    // A table entry points at either a SHORT or a DWORD member; a null shortField means dwordField
    // is the one to use.
    if (field->shortField != nullptr) {
      // The range is that of a SHORT, so the cast cannot wrap: 40000 would otherwise become
      // -25536.
      devmode.*(field->shortField) = static_cast<SHORT>(Integer(item, p, -32768, 32767));
    } else {
      devmode.*(field->dwordField) = Dword(item, p);
    }
    devmode.dmFields |= field->flag;
  }
}

void Reader::ReadPrivateFields(const Json& value, const std::string& path,
                               std::vector<PrivateField>& fields) const {
  ExpectObject(value, path);
  for (const auto& [key, item] : value.items()) {
    const std::string p = Member(path, key);
    PrivateField field;
    field.name = key;
    // The first character decides: "12" is a byte offset, while a key starting otherwise must be
    // an identifier. The empty test comes first to guard key[0].
    if (!key.empty() && key[0] >= '0' && key[0] <= '9') {
      field.offset = static_cast<size_t>(DecimalKey(key, p, kPrivateRecordSize - 1));
    } else if (!IsIdentifier(key)) {
      Fail(p, "must be a field name or a decimal byte offset");
    }
    // Integers are stored in 32 bits; both signed and unsigned readings are accepted.
    constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
    // Both -1 and 4294967295 pass, and they have the same 32-bit pattern.
    constexpr std::int64_t kHigh = kDwordMax;
    // Must come before the is_number test, which is true for floats too. So 2.0 becomes a Real
    // field and 2 an Integer one.
    if (item.is_number_float()) {
      // A fractional number (a 32-bit float field, as `devmode show` prints it); the player
      // takes it for a float field only.
      const double number = item.get<double>();
      if (!std::isfinite(number)) Fail(p, "must be a finite number");
      field.kind = PrivateField::Kind::Real;
      field.real = number;
    } else if (item.is_number()) {
      field.kind = PrivateField::Kind::Integer;
      field.integer = Integer(item, p, kLow, kHigh);
    } else if (item.is_string()) {
      field.kind = PrivateField::Kind::Text;
      field.text = item.get<std::string>();
    } else if (item.is_array()) {
      field.kind = PrivateField::Kind::Array;
      for (size_t i = 0; i < item.size(); ++i) {
        field.values.push_back(Integer(item[i], Index(p, i), kLow, kHigh));
      }
    } else {
      Fail(p, "must be a number, a string or an array of numbers, not " + TypeName(item));
    }
    fields.push_back(std::move(field));
  }
}

// Hex when the text is hex digits and blanks only; otherwise a file beside the job file.
Bytes Reader::PrivateRecord(const Json& value, const std::string& path) const {
  const std::string text = String(value, path);
  bool blank = true, hex = true;
  for (char c : text) {
    blank = blank && IsBlank(c);
    hex = hex && (IsBlank(c) || HexDigit(c) >= 0);
  }
  // Tested before `hex`, because empty or all-blank text leaves both flags true.
  if (blank) Fail(path, "is empty; give the record as hex or as a file path");
  // A file name made only of hex digits, such as "cafe", is therefore read as bytes; "cafe.bin"
  // goes to the file branch.
  if (hex) return HexText(text, path);
  const std::string bytes = NamedFile(text, path);
  return Bytes(bytes.begin(), bytes.end());
}

}  // namespace vq::host::jobfile

namespace vq::host {

using namespace jobfile;

// The counterpart of ReadPublicDevmode, using the same table and form name key. It writes every
// table field whether or not dmFields flags it, in table order, with the form name last.
nlohmann::ordered_json PublicDevmodeToJson(const DEVMODEW& devmode) {
  nlohmann::ordered_json fields = nlohmann::ordered_json::object();
  for (const auto& field : kPublicFields) {
    if (field.shortField != nullptr) {
      fields[field.key] = devmode.*(field.shortField);
    } else {
      fields[field.key] = devmode.*(field.dwordField);
    }
  }
  // The search stops at the array's end, so a name filling all 32 units without a null is still
  // read within bounds.
  const WCHAR* end = std::find(std::begin(devmode.dmFormName), std::end(devmode.dmFormName), 0);
  fields[kFormNameKey] = Utf16ToUtf8(
      std::u16string_view(devmode.dmFormName, static_cast<size_t>(end - devmode.dmFormName)));
  return fields;
}

// The values agree with the default options in DefaultOptionCommands: source 7 is AUTOSELECT,
// media 257 is PLAIN and quality 600 is 600DPI. Change both together, or the devmode and the
// option defaults will disagree.
DEVMODEW DefaultPublicDevmode(const std::string& printerName) {
  DEVMODEW devmode{};
  CopyToField(devmode.dmDeviceName, printerName);
  devmode.dmSpecVersion = DM_SPECVERSION;
  devmode.dmSize = sizeof(DEVMODEW);
  devmode.dmDriverExtra = 0;  // the player sets it when it attaches the private record
  devmode.dmFields = kDefaultDevmodeFields;
  devmode.dmOrientation = DMORIENT_PORTRAIT;
  devmode.dmPaperSize = DMPAPER_LETTER;
  // In tenths of a millimetre: 11 inches by 254 is 2794, and 8.5 by 254 is 2159, as in the LETTER
  // paper option.
  devmode.dmPaperLength = 2794;
  devmode.dmPaperWidth = 2159;
  devmode.dmScale = 100;
  devmode.dmCopies = 1;
  devmode.dmDefaultSource = 7;
  devmode.dmPrintQuality = 600;
  devmode.dmColor = DMCOLOR_COLOR;
  devmode.dmDuplex = DMDUP_SIMPLEX;
  devmode.dmYResolution = 600;
  devmode.dmTTOption = DMTT_DOWNLOAD;
  devmode.dmCollate = 0;
  CopyToField(devmode.dmFormName, "Letter");
  devmode.dmICMMethod = 1;
  devmode.dmICMIntent = 1;
  devmode.dmMediaType = 257;
  devmode.dmDitherType = 0;
  return devmode;
}

}  // namespace vq::host
