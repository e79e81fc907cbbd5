// Chooses one article of a kind by its code or name: typing filters the
// workshop's articles (code and name joined by a blank, any case, at most 50
// offers), Enter or a click chooses, an emptied text chooses none.
import { useEffect, useId, useMemo, useState, type Ref } from 'react';
import { itemsList } from '../../client/client';
import { issueMessage } from '../../client/errors';
import { useFresh } from '../../client/fresh';
import { useT, type Lang } from '../../i18n';
import { isDesktopShell } from '../../shell/internals';

export type Article = { id: string; kind: string; code: string; name: string };

const MAX_OFFERS = 50;

// One read of the article list per page language, shared by every picker.
const lists = new Map<Lang, Promise<Article[]>>();

function articles(lang: Lang): Promise<Article[]> {
  let list = lists.get(lang);
  if (!list) {
    list = itemsList(lang).then((answer) =>
      answer.map((a) => ({ id: String(a.id), kind: a.kind, code: a.code, name: a.name })),
    );
    // A failed read is tried again by the next picker.
    list.catch(() => lists.delete(lang));
    lists.set(lang, list);
  }
  return list;
}

export function forgetArticles(): void {
  lists.clear();
}

export function matchArticles(list: Article[], kind: string, typed: string): Article[] {
  const needle = typed.trim().toLowerCase();
  return list
    .filter((a) => a.kind === kind && `${a.code} ${a.name}`.toLowerCase().includes(needle))
    .slice(0, MAX_OFFERS);
}

export type ArticlePickerProps = {
  label: string;
  kind: string;
  value: { id: string; code: string; name: string } | null;
  // Resolves to the refusal text, or null when the choice was taken.
  onChange: (article: Article | null) => Promise<string | null>;
  inputRef?: Ref<HTMLInputElement>;
  // The articles to choose from, when the screen has them already; else the
  // workshop's article list is read.
  articles?: Article[];
};

const shown = (a: { code: string; name: string } | null) => (a ? [a.code, a.name].filter(Boolean).join(' ') : '');

export function ArticlePicker({ label, kind, value, onChange, inputRef, articles: given }: ArticlePickerProps) {
  const { t, lang } = useT();
  const id = useId();
  const [text, setText] = useState(shown(value));
  const [open, setOpen] = useState(false);
  const [highlight, setHighlight] = useState(0);
  const [list, setList] = useState<Article[]>([]);
  const [error, setError] = useState<string | null>(null);
  const fresh = useFresh();
  const current = shown(value);
  useEffect(() => {
    setText(current);
    setError(null);
  }, [current]);

  const load = () => {
    if (given !== undefined || !isDesktopShell()) return;
    fresh(articles(lang)).then(setList, (e) => setError(issueMessage(e)));
  };

  const offers = useMemo(
    () => matchArticles(given ?? list, kind, text === current ? '' : text),
    [given, list, kind, text, current],
  );

  const choose = async (article: Article | null) => {
    setOpen(false);
    if ((article?.id ?? null) === (value?.id ?? null)) {
      setText(current);
      return;
    }
    setText(shown(article));
    setError(await fresh(onChange(article)));
  };

  const listId = `${id}-list`;
  const optionId = (i: number) => `${id}-o${i}`;
  const showList = open && offers.length > 0;
  return (
    <div className="field article-picker">
      <label htmlFor={id} className="field-label">
        {label}
      </label>
      <input
        id={id}
        ref={inputRef}
        className="input"
        role="combobox"
        aria-expanded={showList}
        aria-controls={showList ? listId : undefined}
        aria-activedescendant={showList ? optionId(highlight) : undefined}
        aria-invalid={error ? true : undefined}
        autoComplete="off"
        spellCheck={false}
        value={text}
        onFocus={load}
        onChange={(e) => {
          setText(e.target.value);
          setHighlight(0);
          setOpen(true);
        }}
        onKeyDown={(e) => {
          if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
            e.preventDefault();
            setOpen(true);
            const step = e.key === 'ArrowDown' ? 1 : -1;
            setHighlight((h) => Math.max(0, Math.min(offers.length - 1, h + step)));
          } else if (e.key === 'Enter') {
            e.preventDefault();
            if (text.trim() === '') void choose(null);
            else if (open && offers[highlight]) void choose(offers[highlight]);
          } else if (e.key === 'Escape' && open) {
            e.preventDefault();
            setOpen(false);
            setText(current);
          }
        }}
        onBlur={() => {
          setOpen(false);
          if (text.trim() === '' && value) void choose(null);
          else if (text !== current) setText(current);
        }}
      />
      {showList && (
        <ul className="picker-options" role="listbox" id={listId} aria-label={label} onMouseDown={(e) => e.preventDefault()}>
          {offers.map((a, i) => (
            <li key={a.id} id={optionId(i)} role="option" aria-selected={i === highlight} onClick={() => void choose(a)}>
              <bdi dir="ltr" className="picker-code">
                {a.code}
              </bdi>{' '}
              {a.name}
            </li>
          ))}
        </ul>
      )}
      {open && text.trim() !== '' && text !== current && offers.length === 0 && (
        <p className="field-hint">{t('screens.workspace.picker.none')}</p>
      )}
      {error && <p className="field-error">{error}</p>}
    </div>
  );
}
