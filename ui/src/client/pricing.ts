// The calls of the articles, prices, finishes, colours, families and price
// import screens: changes one after another, reads after the changes sent
// before them.
import type { FamilyInput, ItemInput, Lang, QuickAdd } from './articles';
import { callRead, callWrite } from './client';
import type { ImportSource, Mapping } from './imports';

type Id = number;

export const itemsUpdate = (id: Id, input: ItemInput) => callWrite('items_update', { id, input });
export const itemsQuickAdd = (input: QuickAdd) => callWrite('items_quick_add', { input });
export const pricesSet = (item: Id, finish: Id | null, amount: string, lang: Lang) =>
  callWrite('prices_set', { item, finish, amount, lang });
export const pricesClear = (item: Id, finish: Id | null) => callWrite('prices_clear', { item, finish });

export const finishesList = () => callRead('finishes_list');
export const finishesCreate = (name: string) => callWrite('finishes_create', { name });
export const finishesRename = (id: Id, name: string) => callWrite('finishes_rename', { id, name });
export const finishesDelete = (id: Id) => callWrite('finishes_delete', { id });
export const coloursList = () => callRead('colours_list');
export const coloursCreate = (name: string, finish: Id | null) => callWrite('colours_create', { name, finish });
export const coloursUpdate = (id: Id, name: string, finish: Id | null) => callWrite('colours_update', { id, name, finish });
export const coloursDelete = (id: Id) => callWrite('colours_delete', { id });

export const familiesList = (lang: Lang) => callRead('families_list', { lang });
export const familiesCreate = (input: FamilyInput) => callWrite('families_create', { input });
export const familiesUpdate = (id: Id, input: FamilyInput) => callWrite('families_update', { id, input });
export const familiesDelete = (id: Id, lang: Lang) => callWrite('families_delete', { id, lang });

export const importPickFile = () => callWrite('import_pick_file');
export const importSample = (source: ImportSource, sheet: number, decimal: 'comma' | 'dot') =>
  callRead('import_sample', { source, sheet, decimal });
export const importPreviewFile = (mapping: Mapping, lang: Lang) => callRead('import_preview_file', { mapping, lang });
export const importPreviewPaste = (text: string, mapping: Mapping, lang: Lang) =>
  callRead('import_preview_paste', { text, mapping, lang });
export const importApply = (source: ImportSource, mapping: Mapping, lang: Lang, digest: string) =>
  callWrite('import_apply', { source, mapping, lang, digest });
export const importRevert = (id: Id, lang: Lang) => callWrite('import_revert', { id, lang });
