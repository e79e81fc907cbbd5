// The name of a quote line, the same on the quote screen and the printed
// quote: the typology, the words for a manual construction (a construction
// without a typology), else nothing but the label.
type Named = { kind: 'construction' | 'free'; typology: string | null };

export function quoteLineName(line: Named, t: (key: string) => string): string | null {
  if (typeof line.typology === 'string' && line.typology !== '') return line.typology;
  if (line.kind === 'construction' && line.typology === null) return t('screens.workspace.manual.name');
  return null;
}
