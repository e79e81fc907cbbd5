// Makes many articles at once, as the price import of pasted cells does:
// codes prefix + five digits, each with a price for all finishes.
import type { Page } from 'playwright-core';
import { invoke } from './screen';

export async function importManyArticles(page: Page, count: number, prefix: string): Promise<number> {
  const text = Array.from({ length: count }, (_, i) => `${prefix}${String(i).padStart(5, '0')}\tArticle ${i}\t${(i % 97) + 1},50`).join('\n');
  const mapping = {
    supplier: 'Masse',
    columns: [{ role: 'code' }, { role: 'name' }, { role: 'price', finishId: null }],
    decimal: 'comma',
    firstRow: 0,
    newCodes: 'create',
    newKind: 'accessory',
    defaultUnit: 'piece',
  };
  const preview = await invoke<{ digest: string; counts: { new: number } }>(page, 'import_preview_paste', { text, mapping, lang: 'fr' });
  await invoke(page, 'import_apply', { source: { kind: 'paste', text }, mapping, lang: 'fr', digest: preview.digest });
  return preview.counts.new;
}
