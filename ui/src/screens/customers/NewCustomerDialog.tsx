// Creates a customer and goes to the new customer's page.
import { wsCreateCustomer } from '../../client/client';
import { useT } from '../../i18n';
import { customerHash } from '../../shell/routes';
import { FormDialog } from '../../widgets/dialogs';
import { CUSTOMER_TEXTS, fieldsToSend } from '../records';

export function NewCustomerDialog({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  const { t } = useT();
  return (
    <FormDialog
      open={open}
      onOpenChange={onOpenChange}
      title={t('screens.customers.newTitle')}
      fields={[
        { key: 'name', label: t('screens.customers.name') },
        { key: 'phone', label: t('screens.customers.phone'), ltr: true },
        { key: 'address', label: t('screens.customers.address') },
        { key: 'notes', label: t('screens.customers.notes') },
      ]}
      onSubmit={async (values) => {
        const row = await wsCreateCustomer(fieldsToSend(values, CUSTOMER_TEXTS));
        onOpenChange(false);
        window.location.hash = customerHash(row.id);
      }}
    />
  );
}
