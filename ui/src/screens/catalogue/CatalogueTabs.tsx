// The catalogue route: the profile systems, the articles with their prices,
// and the labour and selling rates per typology. It opens on the articles when another screen handed over an
// article to look for. The systems stay mounted behind the other tabs: a look
// at the rates or the articles keeps the selection, the draft, the report and
// the bench as they were, and the draft's keys work on the rates too.
import { useState } from 'react';
import { useT } from '../../i18n';
import { peekItemSearch } from '../../items/itemsStore';
import { Tabs } from '../../widgets/controls';
import { ItemsView } from '../items/ItemsView';
import { RatesView } from '../quote-settings/RatesView';
import { CatalogueScreen } from './CatalogueScreen';
import '../items/items.css';

export function CatalogueTabs() {
  const { t } = useT();
  const [tab, setTab] = useState(() => (peekItemSearch() !== null ? 'items' : 'systems'));
  return (
    <div className="catalogue-tabs">
      <Tabs
        listLabel={t('screens.catalogue.views')}
        value={tab}
        onValueChange={setTab}
        tabs={[
          {
            value: 'systems',
            label: t('screens.catalogue.systems'),
            content: <CatalogueScreen keysActive={tab !== 'items'} />,
            keepMounted: true,
          },
          { value: 'items', label: t('screens.catalogue.items'), content: <ItemsView /> },
          { value: 'rates', label: t('screens.catalogue.rates.tab'), content: <RatesView /> },
        ]}
      />
    </div>
  );
}
