// The fixed choices of the documents screen and the small rules on them.
import type { CsvList, PackDocument } from '../../client/documents';
import type { Lang } from '../../i18n';

export const PACK_DOCUMENTS: PackDocument[] = ['cut_list', 'bars', 'glass', 'accessories', 'constructions'];
export const CSV_LISTS: CsvList[] = ['cut_list', 'glass', 'accessories', 'order'];
export const LANGUAGE_KEYS: Record<Lang, string> = { fr: 'langFr', ar: 'langAr', en: 'langEn' };

export const chosenIn = <T extends string>(chosen: readonly T[], name: string) => (chosen as readonly string[]).includes(name);

// A box ticked or unticked: the choice stays in the fixed order, never in
// the order of the clicks.
export function toggled<T extends string>(order: readonly T[], chosen: readonly T[], name: T): T[] {
  const on = chosen.includes(name) ? chosen.filter((c) => c !== name) : [...chosen, name];
  return order.filter((o) => on.includes(o));
}

// The file's name: what follows the last "/" or "\" of its path.
export function fileName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

// The preview's paper (180 mm, about 680 CSS pixels) fitted to its frame,
// less the frame's padding, between a fifth and full size.
export function previewZoom(frameWidth: number): number {
  return Math.min(1, Math.max(0.2, (frameWidth - 32) / 680));
}
