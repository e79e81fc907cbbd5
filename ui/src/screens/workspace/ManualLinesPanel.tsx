// The typed-in lines of a manual construction: add a line of each kind, edit
// every field in place, pick the article, reorder and delete, each line's
// issue under it. Every change goes through the screen's edit path, so the
// grid, the summary and the undo history follow; the list is then read again.
import { AlertTriangle, ArrowDown, ArrowUp, Trash2 } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { wsManualLines } from '../../client/client';
import { issueMessage } from '../../client/errors';
import { useFresh } from '../../client/fresh';
import { useT } from '../../i18n';
import { isDesktopShell } from '../../client/internals';
import { Alert, Button, IconButton, Select } from '../../widgets/controls';
import { ArticlePicker } from '../../items/ArticlePicker';
import { isSquareAngle } from './logic';
import { SaveField } from './SaveField';
import type { ConstructionView, LineKind, ManualLineView } from '../../client/workspace';

// Sends one operation through the screen's edit path; resolves to the
// failure text, or null when the program took it.
export type SendOp = (op: unknown) => Promise<string | null>;

export type GoToLine = { row: number; line: number; n: number };

export const LINE_KINDS: LineKind[] = ['piece', 'accessory', 'glass', 'other'];
const ARTICLE_KIND: Record<LineKind, string | null> = { piece: 'profile', accessory: 'accessory', glass: 'glass', other: null };

const nullIfBlank = (text: string) => (text.trim() === '' ? null : text);

export function ManualLinesPanel({ row, send, goTo }: { row: ConstructionView; send: SendOp; goTo: GoToLine | null }) {
  const { t } = useT();
  const [lines, setLines] = useState<ManualLineView[] | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [addError, setAddError] = useState<string | null>(null);
  const before = useRef<Set<number> | null>(null);
  const focusLine = useRef<number | null>(null);
  const handledGoTo = useRef<number | null>(null);
  const listRef = useRef<HTMLOListElement>(null);
  const fresh = useFresh();

  // The list is read again whenever the row object changes, which an edit
  // reply that carries the row does.
  useEffect(() => {
    if (!isDesktopShell()) return;
    fresh.renew('lines');
    fresh(wsManualLines(row.id), 'lines').then(
      (answer) => {
        setLines(answer);
        setLoadError(null);
      },
      (e) => setLoadError(issueMessage(e)),
    );
  }, [row, fresh]);

  // A go-to-line request is taken once, when the list is there.
  useEffect(() => {
    if (!goTo || goTo.row !== row.id || handledGoTo.current === goTo.n) return;
    handledGoTo.current = goTo.n;
    focusLine.current = goTo.line;
  }, [goTo, row.id]);

  useEffect(() => {
    if (!lines) return;
    let index: number | null = null;
    if (before.current) {
      const seen = before.current;
      const added = lines.findIndex((l) => !seen.has(l.id));
      if (added >= 0) {
        before.current = null;
        index = added;
      }
    }
    if (index === null && focusLine.current !== null && focusLine.current <= lines.length) {
      index = focusLine.current - 1;
      focusLine.current = null;
    }
    if (index === null) return;
    listRef.current?.children[index]?.querySelector<HTMLElement>('.manual-line-fields input, .manual-line-fields button')?.focus();
  });

  const add = async (kind: LineKind) => {
    const after = lines && lines.length > 0 ? lines[lines.length - 1].id : null;
    before.current = new Set((lines ?? []).map((l) => l.id));
    const failure = await fresh(send({ AddLine: { construction: row.id, after, kind, fields: {} } }));
    setAddError(failure);
    if (failure) before.current = null;
  };

  const update = (line: ManualLineView, name: string, value: string | null) =>
    send({ UpdateLine: { construction: row.id, id: line.id, fields: { [name]: value } } });

  return (
    <div className="manual-lines">
      <div className="manual-add" role="group" aria-label={t('screens.workspace.manual.add')}>
        {LINE_KINDS.map((kind) => (
          <Button key={kind} variant="secondary" size="sm" onClick={() => void add(kind)}>
            {t('screens.workspace.manual.add_' + kind)}
          </Button>
        ))}
      </div>
      {loadError && <Alert kind="danger">{loadError}</Alert>}
      {addError && <Alert kind="danger">{addError}</Alert>}
      {lines && lines.length === 0 && <p className="manual-empty">{t('screens.workspace.manual.empty')}</p>}
      {lines && lines.length > 0 && (
        <ol ref={listRef} className="manual-list" aria-label={t('screens.workspace.manual.lines')}>
          {lines.map((line, i) => (
            <LineItem
              key={line.id}
              line={line}
              n={i + 1}
              last={i === lines.length - 1}
              update={(name, value) => update(line, name, value)}
              move={(to) => void send({ MoveLine: { construction: row.id, id: line.id, to } })}
              remove={() => void send({ DeleteLine: { construction: row.id, id: line.id } })}
            />
          ))}
        </ol>
      )}
    </div>
  );
}

type LineItemProps = {
  line: ManualLineView;
  n: number;
  last: boolean;
  update: (name: string, value: string | null) => Promise<string | null>;
  move: (to: number) => void;
  remove: () => void;
};

function LineItem({ line, n, last, update, move, remove }: LineItemProps) {
  const { t } = useT();
  const kind = line.kind;
  const articleKind = ARTICLE_KIND[kind];
  const field = (name: string, label: string, value: string | null, opts: { ltr?: boolean; placeholder?: string } = {}) => (
    <SaveField
      label={label}
      value={value ?? ''}
      ltr={opts.ltr}
      placeholder={opts.placeholder}
      className={'line-' + name}
      onSave={(text) => update(name, nullIfBlank(text))}
    />
  );
  const angled = !isSquareAngle(line.startAngle) || !isSquareAngle(line.endAngle) || line.convention !== null;
  const title = t('screens.workspace.manual.lineTitle', { n, kind: t('screens.workspace.manual.kind.' + kind) });
  return (
    <li className="manual-line" aria-label={title}>
      <div className="manual-line-head">
        <h3 className="manual-line-title">{title}</h3>
        <div className="manual-line-actions">
          <IconButton icon={ArrowUp} label={t('screens.workspace.manual.moveUp')} size="sm" disabled={n === 1} onClick={() => move(n - 2)} />
          <IconButton icon={ArrowDown} label={t('screens.workspace.manual.moveDown')} size="sm" disabled={last} onClick={() => move(n)} />
          <IconButton icon={Trash2} label={t('screens.workspace.manual.remove')} size="sm" onClick={remove} />
        </div>
      </div>
      <div className="manual-line-fields">
        {articleKind && (
          <div className="line-article">
            <ArticlePicker
              label={t('screens.workspace.manual.articleOf', { label: t('screens.workspace.manual.article'), n })}
              kind={articleKind}
              value={line.item ? { id: String(line.item.id), code: line.item.code, name: line.item.name } : null}
              onChange={(a) => update('item_id', a ? a.id : null)}
            />
            {line.item && <p className="field-hint">{line.item.name}</p>}
          </div>
        )}
        {field('quantity', t('screens.workspace.manual.qty'), line.quantity, { ltr: true })}
        {kind === 'piece' && (
          <>
            {field('length', t('screens.workspace.manual.length'), line.length?.authored ?? null, { ltr: true })}
            {field('start_angle', t('screens.workspace.manual.startAngle'), line.startAngle, { ltr: true, placeholder: '90' })}
            {field('end_angle', t('screens.workspace.manual.endAngle'), line.endAngle, { ltr: true, placeholder: '90' })}
            {angled && (
              <Select
                label={t('screens.workspace.manual.convention')}
                value={line.convention ?? 'none'}
                options={[
                  { value: 'none', label: t('screens.workspace.manual.conventionChoose') },
                  { value: 'long_point', label: t('screens.workspace.convention_long_point') },
                  { value: 'short_point', label: t('screens.workspace.convention_short_point') },
                ]}
                onValueChange={(v) => void update('convention', v === 'none' ? null : v)}
              />
            )}
          </>
        )}
        {kind === 'glass' && (
          <>
            {field('width', t('screens.workspace.width'), line.width?.authored ?? null, { ltr: true })}
            {field('height', t('screens.workspace.height'), line.height?.authored ?? null, { ltr: true })}
          </>
        )}
        {field('label', t('screens.workspace.manual.label'), line.label)}
      </div>
      {line.issues.map((issue, i) => (
        <p key={i} className="manual-line-issue">
          <AlertTriangle size={14} strokeWidth={1.5} aria-hidden />
          {issueMessage(issue)}
        </p>
      ))}
    </li>
  );
}
