// The frame of every printed document: its language and direction, the
// translations fixed to that language, and the page number in the bottom
// margin of every page.
import { useMemo, type ReactNode } from 'react';
import { I18nextProvider } from 'react-i18next';
import { directionOf, forLanguage, translateIn, type Lang } from '../i18n/index';
import './print.css';

// The bottom-centre footer of every printed page: "Page 2 / 3".
export function pageRule(lang: Lang, page = ''): string {
  const word = translateIn(lang, 'pack.page').replaceAll('"', '').replaceAll('\\', '\\\\');
  return `@page ${page}{ @bottom-center { content: "${word} " counter(page) " / " counter(pages); } }`;
}

export function PrintDocumentFrame({ lang, testId, children }: { lang: Lang; testId: string; children: ReactNode }) {
  const i18n = useMemo(() => forLanguage(lang), [lang]);
  return (
    <I18nextProvider i18n={i18n}>
      <div className="pack" lang={lang} dir={directionOf(lang)} data-testid={testId}>
        <style>{pageRule(lang)}</style>
        {children}
      </div>
    </I18nextProvider>
  );
}
