// The active row's details: its typology inputs, handing, glass and notes,
// each saved on its own, and the issues of its evaluation.
import { useT } from '../../i18n';
import { isolate, issueMessage } from '../../client/errors';
import { Alert, Select } from '../../widgets/controls';
import { ArticlePicker } from '../../items/ArticlePicker';
import { asFieldValue, sizeInputs, typologyOf, type Catalogues } from './logic';
import { SaveField } from './SaveField';
import type { ConstructionView } from '../../client/workspace';

export type SaveFields = (fields: Record<string, string | null>) => Promise<string | null>;

export function RowInspector({ row, catalogues, save }: { row: ConstructionView; catalogues: Catalogues; save: SaveFields }) {
  const { t } = useT();
  const typology = row.kind === 'catalogue' ? typologyOf(row, catalogues) : null;
  const size = sizeInputs(row, catalogues);
  const inputLabel = (name: string) =>
    name === size.width ? t('screens.workspace.width') : name === size.height ? t('screens.workspace.height') : name;
  return (
    <div className="row-inspector">
      {row.drawing?.handedMissing && <Alert kind="warning">{t('drawing.handedMissing')}</Alert>}
      {row.kind === 'catalogue' && (
        <>
          {typology?.inputs.map((input) => (
            <SaveField
              key={input.name}
              label={inputLabel(input.name)}
              hint={isolate(`${input.min} – ${input.max}`)}
              value={row.inputs[input.name]?.authored ?? ''}
              ltr
              onSave={(text) => save({ ['input:' + input.name]: asFieldValue(text) })}
            />
          ))}
          <Select
            label={t('screens.workspace.handing')}
            value={row.handing === 'left' || row.handing === 'right' ? row.handing : 'none'}
            options={[
              { value: 'none', label: t('screens.workspace.handingNone') },
              { value: 'left', label: t('screens.workspace.handingLeft') },
              { value: 'right', label: t('screens.workspace.handingRight') },
            ]}
            onValueChange={(v) => void save({ handing: v === 'none' ? null : v })}
          />
          <ArticlePicker
            label={t('screens.workspace.glassArticle')}
            kind="glass"
            value={row.glassItemId === null ? null : { id: String(row.glassItemId), code: '', name: row.glazing ?? String(row.glassItemId) }}
            onChange={(a) => save(a ? { glass_item_id: a.id, glazing: a.name } : { glass_item_id: null })}
          />
          <SaveField
            label={t('screens.workspace.glazing')}
            value={row.glazing ?? ''}
            onSave={(text) =>
              save(row.glassItemId !== null ? { glazing: asFieldValue(text), glass_item_id: null } : { glazing: asFieldValue(text) })
            }
          />
        </>
      )}
      <SaveField label={t('screens.workspace.notes')} value={row.notes ?? ''} onSave={(text) => save({ notes: asFieldValue(text) })} />
      <h3 className="inspector-issues-title">{t('screens.workspace.issues')}</h3>
      {row.issues.length === 0 ? (
        <p className="inspector-no-issues">{t('screens.workspace.noIssues')}</p>
      ) : (
        <ul className="inspector-issues">
          {row.issues.map((issue, i) => (
            <li key={i}>{issueMessage(issue, { id: String(row.id) })}</li>
          ))}
        </ul>
      )}
    </div>
  );
}
