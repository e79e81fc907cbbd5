// The computed pieces, glass and accessories of the active row, and the rule
// trace of any one computed output.
import { ListChecks } from 'lucide-react';
import { useEffect, useState } from 'react';
import { wsTrace } from '../../client/client';
import { issueMessage } from '../../client/errors';
import { useFresh } from '../../client/fresh';
import { useT } from '../../i18n';
import { localNumber } from '../../i18n/numbers';
import { EmptyState, Select, Tabs } from '../../widgets/controls';
import { nameIn, traceOutputs, typologyOf, type Catalogues } from './logic';
import type { ConstructionView } from '../../client/workspace';

type Column = { header: string; numeric?: boolean };

// Numeric cells read left to right, texts with the language's decimal mark.
function Table({ label, columns, rows }: { label: string; columns: Column[]; rows: React.ReactNode[][] }) {
  const { lang } = useT();
  return (
    <table className="results-table" aria-label={label}>
      <thead>
        <tr>
          {columns.map((c, i) => (
            <th key={i} scope="col" className={c.numeric ? 'numeric' : undefined}>
              {c.header}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {rows.map((cells, r) => (
          <tr key={r}>
            {cells.map((cell, i) => (
              <td key={i} className={columns[i].numeric ? 'numeric' : undefined}>
                {columns[i].numeric ? <bdi dir="ltr">{typeof cell === 'string' ? localNumber(cell, lang) : cell}</bdi> : cell}
              </td>
            ))}
          </tr>
        ))}
      </tbody>
    </table>
  );
}

type TraceState = { key: string; text: string | null; error: string | null };

function Trace({ row }: { row: ConstructionView }) {
  const { t } = useT();
  const outputs = traceOutputs(row.results);
  const [chosen, setChosen] = useState<string | null>(null);
  const output = chosen !== null && outputs.includes(chosen) ? chosen : (outputs[0] ?? null);
  const [trace, setTrace] = useState<TraceState | null>(null);
  const asked = `${row.id}\u0000${output}`;
  const fresh = useFresh();
  useEffect(() => {
    fresh.renew();
    if (output === null) return;
    setTrace(null);
    fresh(wsTrace(row.id, output)).then(
      (answer) => setTrace({ key: asked, text: JSON.stringify(answer, null, 2), error: null }),
      (e) => setTrace({ key: asked, text: null, error: issueMessage(e) }),
    );
    // A new row object (an edit) asks again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [row, output]);
  if (output === null) return <p className="results-note">{t('screens.workspace.resultsEmpty')}</p>;
  const current = trace?.key === asked ? trace : null;
  return (
    <div className="trace">
      <Select
        label={t('screens.workspace.traceOutput')}
        value={output}
        options={outputs.map((o) => ({ value: o, label: o }))}
        onValueChange={setChosen}
      />
      {current === null && <p className="results-note">{t('screens.workspace.traceLoading')}</p>}
      {current?.error != null && <p className="field-error">{t('screens.workspace.traceFailed', { error: current.error })}</p>}
      {current?.text != null && (
        <pre className="trace-json" dir="ltr" tabIndex={0} aria-label={t('screens.workspace.traceJson')}>
          {current.text}
        </pre>
      )}
    </div>
  );
}

export function Results({ row, catalogues }: { row: ConstructionView | null; catalogues: Catalogues }) {
  const { t, lang } = useT();
  const [tab, setTab] = useState('pieces');
  if (!row) {
    return <EmptyState icon={ListChecks} title={t('screens.workspace.results')} body={t('screens.workspace.resultsSelect')} compact />;
  }
  const results = row.results;
  if (row.status !== 'ready' || !results) {
    return (
      <p className="results-note">
        {t(row.kind === 'manual' ? 'screens.workspace.resultsManual' : 'screens.workspace.resultsHidden')}
      </p>
    );
  }
  const typology = typologyOf(row, catalogues);
  const role = (id: string) => {
    const found = typology?.roles.find((r) => r.id === id);
    return nameIn(found?.names, lang, undefined, id);
  };
  const article = (a: { code: string; name: string } | undefined, fallback: string) => (a ? `${a.code} ${a.name}` : fallback);
  const w = (key: string) => t('screens.workspace.' + key);
  const pieces = (
    <Table
      label={w('tabPieces')}
      columns={[
        { header: w('role') },
        { header: w('profile') },
        { header: w('qty'), numeric: true },
        { header: w('length'), numeric: true },
        { header: w('exact'), numeric: true },
        { header: w('ends'), numeric: true },
        { header: w('convention') },
      ]}
      rows={results.pieces.map((p) => [
        role(p.role),
        article(p.article, p.profile),
        p.quantity,
        p.length,
        p.exactNm + ' nm',
        `${p.ends[0]}° / ${p.ends[1]}°`,
        w('convention_' + p.convention),
      ])}
    />
  );
  const glass = (
    <Table
      label={w('tabGlass')}
      columns={[{ header: w('role') }, { header: w('glassSize'), numeric: true }, { header: w('qty'), numeric: true }]}
      rows={results.glass.map((g) => [role(g.role), `${g.width} × ${g.height}`, g.quantity])}
    />
  );
  const accessories = (
    <Table
      label={w('tabAccessories')}
      columns={[{ header: w('role') }, { header: w('accessory') }, { header: w('amount'), numeric: true }]}
      rows={[
        ...results.lengthAccessories.map((a) => [role(a.role), article(a.article, a.accessory), a.length]),
        ...results.accessories.map((a) => [role(a.role), article(a.article, a.accessory), a.count]),
      ]}
    />
  );
  return (
    <Tabs
      value={tab}
      onValueChange={setTab}
      listLabel={w('results')}
      tabs={[
        { value: 'pieces', label: w('tabPieces'), content: pieces },
        { value: 'glass', label: w('tabGlass'), content: glass },
        { value: 'accessories', label: w('tabAccessories'), content: accessories },
        { value: 'trace', label: w('tabTrace'), content: <Trace row={row} /> },
      ]}
    />
  );
}
