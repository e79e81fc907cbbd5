// The edit form of one customer (customers screen and customer's page).
import { wsUpdateCustomer } from '../../client/client';
import { useT } from '../../i18n';
import type { CustomerListItem } from '../../client/customers';
import { CUSTOMER_TEXTS, fieldsToSend, textsOf } from '../records';
import { RecordForm } from './RecordForm';

export function CustomerForm({ customer, onSaved }: { customer: CustomerListItem; onSaved: () => void }) {
  const { t } = useT();
  return (
    <RecordForm
      fields={[
        { key: 'name', label: t('screens.customers.name'), required: true },
        { key: 'phone', label: t('screens.customers.phone'), ltr: true },
        { key: 'address', label: t('screens.customers.address') },
        { key: 'notes', label: t('screens.customers.notes') },
      ]}
      initial={textsOf(customer, CUSTOMER_TEXTS)}
      saveLabel={t('screens.customers.save')}
      savedMessage={t('screens.customers.saved')}
      save={(texts) => wsUpdateCustomer(customer.id, fieldsToSend(texts, CUSTOMER_TEXTS))}
      onSaved={onSaved}
    />
  );
}
