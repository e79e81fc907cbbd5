// Every shared widget at once, with sample texts, for a look in each language.
import { FileText, Inbox, MoreHorizontal, Plus, Redo2, Undo2 } from 'lucide-react';
import { useState } from 'react';
import { useT } from '../../src/i18n';
import {
  Alert,
  Button,
  EmptyState,
  IconButton,
  Inspector,
  Kbd,
  Menu,
  Num,
  Panel,
  PrefGroup,
  PrefRow,
  Segmented,
  Select,
  StatusPill,
  Switch,
  Tabs,
  TextInput,
} from '../../src/widgets/controls';
import { ConfirmDialog, FormDialog } from '../../src/widgets/dialogs';
import { PaneLayout } from '../../src/widgets/panes/PaneLayout';
import { useToasts } from '../../src/widgets/Toasts';

export function Showcase() {
  const { t } = useT();
  const { show } = useToasts();
  const [form, setForm] = useState(false);
  const [confirm, setConfirm] = useState(false);
  const [on, setOn] = useState(true);
  const [density, setDensity] = useState('compact');
  const [choice, setChoice] = useState('a');
  const left = (
    <Panel
      title={t('nav.customers')}
      actions={
        <>
          <IconButton icon={Undo2} label="Undo" mirror size="sm" />
          <IconButton icon={Redo2} label="Redo" mirror size="sm" />
          <Menu
            trigger={<IconButton icon={MoreHorizontal} label="Menu" size="sm" />}
            items={[
              { label: t('nav.documents'), onSelect: () => undefined },
              { label: t('nav.settings'), onSelect: () => undefined, disabled: true },
              { label: t('ui.close'), onSelect: () => undefined, danger: true },
            ]}
          />
        </>
      }
    >
      <div className="showcase-stack">
        <div className="showcase-line">
          <Button variant="primary" onClick={() => setForm(true)}>
            <Plus size={16} strokeWidth={1.5} aria-hidden />
            {t('screens.create')}
          </Button>
          <Button onClick={() => setConfirm(true)}>{t('ui.cancel')}</Button>
          <Button variant="ghost">{t('nav.home')}</Button>
          <Button variant="danger">{t('ui.close')}</Button>
          <Button variant="danger-fill" size="sm">
            {t('ui.close')}
          </Button>
          <Button loading>{t('nav.stock')}</Button>
        </div>
        <div className="showcase-line">
          <StatusPill status="draft" label={t('nav.catalogue')} />
          <StatusPill status="validated" label={t('nav.cutting')} />
          <StatusPill status="warning" label={t('nav.stock')} />
          <StatusPill status="error" label={t('nav.documents')} />
          <Kbd>Ctrl+K</Kbd>
          <Num>1 200 × 1 400</Num>
        </div>
        <Alert kind="info">{t('palette.empty')}</Alert>
        <Alert kind="danger">{t('screens.failed', { error: 'E_NAME_EXISTS' })}</Alert>
        <TextInput label={t('nav.customers')} hint={t('screens.required')} error="!" defaultValue="Benali" />
        <Select
          label={t('palette.theme', { name: '' })}
          value={choice}
          onValueChange={setChoice}
          options={[
            { value: 'a', label: t('theme.light') },
            { value: 'b', label: t('theme.dark') },
          ]}
        />
        <button type="button" onClick={() => ['info', 'success', 'warning', 'danger'].forEach((k) =>
          show({ kind: k as 'info', message: t(`nav.${k === 'info' ? 'home' : k === 'success' ? 'stock' : k === 'warning' ? 'cutting' : 'documents'}`) }))}>
          toasts
        </button>
      </div>
    </Panel>
  );
  const right = (
    <Tabs
      listLabel={t('nav.settings')}
      actions={<IconButton icon={FileText} label={t('nav.documents')} size="sm" />}
      tabs={[
        {
          value: 'prefs',
          label: t('nav.settings'),
          content: (
            <div className="showcase-stack">
              <PrefGroup title={t('nav.settings')}>
                <PrefRow label={t('palette.density', { name: '' })} hint={t('density.compact')} control={
                  <Segmented label="d" value={density} onValueChange={setDensity} options={[
                    { value: 'compact', label: t('density.compact') },
                    { value: 'comfortable', label: t('density.comfortable') },
                  ]} />
                } />
                <PrefRow label={t('nav.stock')} control={<Switch label="s" checked={on} onCheckedChange={setOn} />} />
              </PrefGroup>
              <Inspector sections={[
                { id: 'a', title: t('nav.cutting'), rows: [
                  { label: t('table.size'), value: <Num>1200 × 1400 mm</Num> },
                  { label: t('table.qty'), value: <Num>4</Num> },
                ] },
                { id: 'b', title: t('nav.stock'), rows: [{ label: t('table.code'), value: 'AL-4520' }] },
              ]} />
            </div>
          ),
        },
        { value: 'empty', label: t('nav.home'), content: <EmptyState icon={Inbox} title={t('palette.empty')} body={t('sample')} /> },
      ]}
    />
  );
  return (
    <>
      <PaneLayout
        id="showcase"
        panes={[
          { id: 'left', label: t('nav.customers'), content: left, weight: 3 },
          { id: 'right', label: t('nav.settings'), content: right, weight: 2 },
        ]}
        bottom={<EmptyState compact icon={Inbox} title={t('palette.empty')} body={t('print.heading')} />}
        bottomResizable
      />
      <FormDialog
        open={form}
        onOpenChange={setForm}
        title={t('nav.customers')}
        fields={[{ key: 'name', label: t('table.item') }, { key: 'phone', label: t('table.code'), ltr: true }]}
        onSubmit={() => Promise.reject({ code: 'E_NAME_EXISTS', params: {} })}
      />
      <ConfirmDialog
        open={confirm}
        onOpenChange={setConfirm}
        title={t('ui.close')}
        body={t('sample')}
        confirmLabel={t('ui.close')}
        danger
        onConfirm={() => undefined}
      />
    </>
  );
}
