// The edit form of one project and the dialog that creates a project for a
// customer. The date is sent as typed (trimmed): the program reads it.
import { wsCreateProject, wsUpdateProject } from '../../client/client';
import { useT } from '../../i18n';
import { projectHash } from '../../shell/routes';
import { FormDialog } from '../../widgets/dialogs';
import type { ProjectListItem } from '../../client/customers';
import { PROJECT_TEXTS, fieldsToSend, textsOf } from '../records';
import { RecordForm } from './RecordForm';

export function ProjectDetailsForm({ project, onSaved }: { project: ProjectListItem; onSaved: () => void }) {
  const { t } = useT();
  return (
    <RecordForm
      label={t('screens.projects.details')}
      fields={[
        { key: 'name', label: t('screens.projects.name'), required: true },
        { key: 'reference', label: t('screens.projects.reference'), ltr: true },
        { key: 'date', label: t('screens.projects.date'), ltr: true, hint: t('screens.projects.dateHint') },
        { key: 'notes', label: t('screens.projects.notes') },
      ]}
      initial={textsOf(project, PROJECT_TEXTS)}
      saveLabel={t('screens.projects.save')}
      savedMessage={t('screens.projects.saved')}
      save={(texts) => wsUpdateProject(project.id, fieldsToSend(texts, PROJECT_TEXTS))}
      onSaved={onSaved}
    />
  );
}

type DialogProps = { customer: number; open: boolean; onOpenChange: (open: boolean) => void };

export function NewProjectDialog({ customer, open, onOpenChange }: DialogProps) {
  const { t } = useT();
  return (
    <FormDialog
      open={open}
      onOpenChange={onOpenChange}
      title={t('screens.projects.newTitle')}
      fields={[
        { key: 'name', label: t('screens.projects.name') },
        { key: 'reference', label: t('screens.projects.reference'), ltr: true },
        { key: 'date', label: t('screens.projects.date'), ltr: true, hint: t('screens.projects.dateHint') },
        { key: 'notes', label: t('screens.projects.notes') },
      ]}
      onSubmit={async (values) => {
        const row = await wsCreateProject(customer, fieldsToSend(values, PROJECT_TEXTS));
        onOpenChange(false);
        window.location.hash = projectHash(row.id);
      }}
    />
  );
}
