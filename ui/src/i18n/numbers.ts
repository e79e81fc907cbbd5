// The program writes its numbers with "." as the decimal mark ("671.203528",
// "3.5mm", "93.3", "35.08"), and so they stay in every record, answer and
// file. Where a user reads one, it takes the mark of the language: "," in
// French and Arabic, "." in English. Only a point between two digits is a
// decimal mark; every digit is kept and nothing is grouped or rounded.
export function localNumber(text: string, lang: string): string {
  return lang === 'en' ? text : text.replace(/(\d)\.(?=\d)/g, '$1,');
}
