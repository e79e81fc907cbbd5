// What the system's tabs and the typology editor share: the context every
// tab edits with and the pieces that read it.
import { issueMessage } from '../../client/errors';
import type { Translate } from '../../i18n';
import type { DraftColumn, Goto, GridRow, Run } from './DraftGrid';
import { idLocked, sourceFromOption, sourceLabel, sourceOptions, type Json } from './logic';

// What every tab edits with.
export type EditContext = {
  doc: Json;
  locked: boolean;
  run: Run;
  suppliers: string[];
  fresh: ReadonlySet<string>;
  addFresh: (list: string, id: string) => void;
  system: string;
  goto: Goto | null;
};

export const TYPOLOGY_SECTIONS = ['inputs', 'roles', 'rules', 'drawing'];

export function lockReason(ctx: EditContext, list: string, id: string, t: Translate): string | null {
  return idLocked(ctx.locked, ctx.fresh, list, id) ? t('screens.catalogue.idLocked') : null;
}

// A source column: the chosen source object itself is what is sent.
export function sourceColumn(
  ctx: EditContext,
  t: Translate,
  id: string,
  header: string,
  read: (row: GridRow) => unknown,
  path: (row: GridRow) => string | null,
  value: (source: Json, row: GridRow) => unknown = (s) => s,
): DraftColumn {
  return {
    id,
    header,
    width: 130,
    text: (row) => sourceLabel(ctx.doc, read(row), t),
    path,
    options: () => sourceOptions(ctx.doc, t),
    value: (input, row) => value(sourceFromOption(ctx.doc, input), row),
  };
}

export function checkWarning(findings: { code: string; params: Record<string, string> }[]): string | null {
  return findings.length > 0 ? issueMessage(findings[0]) : null;
}
