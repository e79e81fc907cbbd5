/*
 * Holds a fixed table of issue codes with English, French and Arabic wording, and turns a code
 * plus a language and named parameters into one finished sentence. The steps run in order:
 * find_issue_message picks the entry by code, issue_message_text picks its language column, and
 * interpolate_message fills the {{name}} placeholders. The table lives in static storage, so the
 * returned pointers, spans and views stay valid for the whole program. Nothing here changes after
 * start-up.
 */
#include "store/messages.hpp"

#include <array>

namespace tobrek::app::store {

namespace {

// Each row lists the code, then the English, French and Arabic text, matching the field order of
// IssueMessage. The declared size of 26 has to match the number of rows. The names inside braces,
// such as id, field, output_kind and plan, are the keys callers must pass to interpolate_message.
constexpr std::array<IssueMessage, 26> messages = {{
    {"E_NOT_FOUND", "This item no longer exists (id {{id}}).",
     "Cet élément n'existe plus (id {{id}}).", "هذا العنصر لم يعد موجودا (المعرف {{id}})."},
    {"E_INTERNAL", "Something went wrong inside the app (row {{id}}). Reopen the project.",
     "Une erreur interne s'est produite (ligne {{id}}). Rouvrez le projet.",
     "حدث خطأ داخلي في التطبيق (الصف {{id}}). أعد فتح المشروع."},
    {"E_UNKNOWN_FIELD", "Unknown field {{field}}.", "Champ inconnu {{field}}.",
     "حقل غير معروف {{field}}."},
    {"E_ENTRY_AMBIGUOUS", "{{field}}: the value is ambiguous. Use 1200 or 1.2.",
     "{{field}} : la valeur est ambiguë. Utilisez 1200 ou 1.2.",
     "{{field}}: القيمة غامضة. استخدم 1200 أو 1.2."},
    {"E_ENTRY_THOUSANDS", "{{field}}: do not use thousands separators.",
     "{{field}} : n'utilisez pas de séparateur de milliers.", "{{field}}: لا تستخدم فاصل الآلاف."},
    {"E_ENTRY_INVALID", "{{field}}: this value cannot be read.",
     "{{field}} : cette valeur est illisible.", "{{field}}: لا يمكن قراءة هذه القيمة."},
    {"E_ENTRY_NOT_POSITIVE", "{{field}}: the value must be greater than zero.",
     "{{field}} : la valeur doit être supérieure à zéro.",
     "{{field}}: يجب أن تكون القيمة أكبر من صفر."},
    {"E_ENTRY_DECIMALS", "{{field}}: too many decimals.", "{{field}} : trop de décimales.",
     "{{field}}: منازل عشرية كثيرة جدا."},
    {"E_QUANTITY_RANGE", "{{field}}: enter a whole number from 1 to 1000.",
     "{{field}} : saisissez un nombre entier de 1 à 1000.",
     "{{field}}: أدخل عدداً صحيحاً من 1 إلى 1000."},
    {"E_TEXT_TOO_LONG", "{{field}}: the text is too long.", "{{field}} : le texte est trop long.",
     "{{field}}: النص طويل جدا."},
    {"E_ROUNDING_DUPLICATE_KIND", "The same rounding kind is set twice ({{output_kind}}).",
     "Le même type d'arrondi est défini deux fois ({{output_kind}}).",
     "نوع التقريب نفسه محدد مرتين ({{output_kind}})."},
    {"E_ROUNDING_KIND_NOT_SETTABLE", "Rounding cannot be set for {{output_kind}}.",
     "L'arrondi ne peut pas être défini pour {{output_kind}}.",
     "لا يمكن تحديد التقريب لـ {{output_kind}}."},
    {"E_PLAN_CORRUPT",
     "The stored cutting plan {{plan}} is damaged and cannot be used. Optimize again.",
     "Le plan de coupe enregistré {{plan}} est endommagé et ne peut pas être utilisé. Optimisez à "
     "nouveau.",
     "خطة القص المحفوظة {{plan}} تالفة ولا يمكن استخدامها. أعد التحسين."},
    {"E_ENTRY_NEGATIVE", "{{field}}: the value must be 0 or more.",
     "{{field}} : la valeur doit être 0 ou plus.", "{{field}}: يجب أن تكون القيمة 0 أو أكثر."},
    {"E_MONEY_FORMAT",
     "{{field}}: this amount cannot be read. Use for example 1234,56 or 1 234,56.",
     "{{field}} : ce montant est illisible. Exemple : 1234,56 ou 1 234,56.",
     "{{field}}: تعذرت قراءة هذا المبلغ. مثال: 1234,56 أو 1 234,56."},
    {"E_MONEY_RANGE", "{{field}}: the amount must be between 0 and 1 000 000 000 DH.",
     "{{field}} : le montant doit être compris entre 0 et 1 000 000 000 DH.",
     "{{field}}: يجب أن يكون المبلغ بين 0 و 1 000 000 000 DH."},
    {"E_MONEY_DECIMALS", "{{field}}: an amount has at most 2 decimals.",
     "{{field}} : un montant a au plus 2 décimales.",
     "{{field}}: للمبلغ منزلتان عشريتان على الأكثر."},
    {"E_PERCENT_FORMAT", "{{field}}: this percentage cannot be read.",
     "{{field}} : ce pourcentage est illisible.", "{{field}}: تعذرت قراءة هذه النسبة."},
    {"E_PERCENT_RANGE", "{{field}}: the percentage is out of range.",
     "{{field}} : le pourcentage est hors limites.", "{{field}}: النسبة خارج الحدود."},
    {"E_PERCENT_DECIMALS", "{{field}}: a percentage has at most 2 decimals.",
     "{{field}} : un pourcentage a au plus 2 décimales.",
     "{{field}}: للنسبة منزلتان عشريتان على الأكثر."},
    {"E_QTY_FORMAT", "{{field}}: this quantity cannot be read.",
     "{{field}} : cette quantité est illisible.", "{{field}}: تعذرت قراءة هذه الكمية."},
    {"E_QTY_RANGE", "{{field}}: the quantity must be greater than zero and not too large.",
     "{{field}} : la quantité doit être supérieure à zéro et pas trop grande.",
     "{{field}}: يجب أن تكون الكمية أكبر من صفر وليست كبيرة جدا."},
    {"E_QTY_DECIMALS", "{{field}}: a quantity has at most 3 decimals.",
     "{{field}} : une quantité a au plus 3 décimales.",
     "{{field}}: للكمية ثلاث منازل عشرية على الأكثر."},
    {"E_CANCELLED", "The calculation was cancelled.", "Le calcul a été annulé.",
     "تم إلغاء الحساب."},
    {"E_INVALID_INCREMENT", "The rounding increment must be a positive length, for example 0.5mm.",
     "L'incrément d'arrondi doit être une longueur positive, par exemple 0.5mm.",
     "يجب أن تكون خطوة التقريب طولا موجبا، مثل 0.5mm."},
    {"E_NO_ROUNDING_POLICY",
     "No rounding is set for {{output_kind}}. Set it in Settings, Workshop.",
     "Aucun arrondi n'est défini pour {{output_kind}}. Définissez-le dans Réglages, Atelier.",
     "لم يتم تحديد التقريب لـ {{output_kind}}. حدده في الإعدادات، الورشة."},
}};

} // namespace

// Gives the whole table as a read-only span for callers that go through every code, without
// copying it.
std::span<const IssueMessage> issue_messages() { return messages; }

// Searches linearly and returns the first row whose code matches exactly, case included. An
// unknown code gives nullptr, so callers must check before calling issue_message_text.
const IssueMessage *find_issue_message(std::string_view code) {
  for (const auto &m : messages) {
    if (m.code == code)
      return &m;
  }
  return nullptr;
}

// Only en and ar have their own cases. fr, and any other value that reaches the switch, falls
// through to the French text after it.
std::string_view issue_message_text(const IssueMessage &message, Lang lang) {
  switch (lang) {
  case Lang::en:
    return message.en;
  case Lang::ar:
    return message.ar;
  case Lang::fr:
    break;
  }
  return message.fr;
}

// Copies the text around each {{name}} pair and puts the parameter in its place. For example,
// "{{field}}: too many decimals." with field = "Width" gives "Width: too many decimals.".
std::string interpolate_message(std::string_view text,
                                const std::map<std::string, std::string> &params) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // A close marker is searched only after an open marker. With no "{{" left, or a "{{" that has
    // no "}}" after it, the loop stops, and the rest is copied unchanged at the end.
    std::size_t open = text.find("{{", pos);
    std::size_t close = open == std::string_view::npos ? open : text.find("}}", open + 2);
    if (close == std::string_view::npos)
      break;
    out.append(text.substr(pos, open - pos));
    // The name is the exact text between the markers, spaces included, so "{{ id }}" looks up " id
    // " and will not match "id".
    auto name = std::string(text.substr(open + 2, close - open - 2));
    auto it = params.find(name);
    if (it != params.end()) {
      out.append(it->second);
    } else {
      // A name missing from params is written back with its braces, so the result still shows
      // which value was not supplied.
      out.append(text.substr(open, close + 2 - open));
    }
    pos = close + 2;
  }
  // Appends whatever follows the last replaced placeholder, or the whole text when it holds none.
  out.append(text.substr(pos));
  return out;
}

} // namespace tobrek::app::store
