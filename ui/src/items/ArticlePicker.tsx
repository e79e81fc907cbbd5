// Chooses one article by its code or name: typing filters the workshop's
// articles (code and name joined by a blank, any case, at most 50 offers),
// Enter or a click chooses, an emptied text chooses none, and a text that
// matches nothing offers to create that code through the quick add.
import { useEffect, useId, useMemo, useState, type Ref } from 'react';
import { itemsList } from '../client/client';
import { issueMessage } from '../client/errors';
import { useFresh } from '../client/fresh';
import { useT, type Lang } from '../i18n';
import { isDesktopShell } from '../shell/internals';
import { openQuickAdd, useItemsVersion } from './itemsStore';

export type Article = { id: string; kind: string; code: string; name: string };

const MAX_OFFERS = 50;

// One read of the article list per page language and quick-add count,
// shared by every picker of the page.
const lists = new Map<string, Promise<Article[]>>();

function articles(lang: Lang, version: number): Promise<Article[]> {
  const key = `${lang}:${version}`;
  let list = lists.get(key);
  if (!list) {
    list = itemsList(lang).then((answer) =>
      answer.map((a) => ({ id: String(a.id), kind: a.kind, code: a.code, name: a.name })),
    );
    // A failed read is tried again by the next picker.
    list.catch(() => lists.delete(key));
    lists.set(key, list);
  }
  return list;
}

export function matchArticles(list: Article[], kind: string | undefined, typed: string): Article[] {
  const needle = typed.trim().toLowerCase();
  const found: Article[] = [];
  for (const a of list) {
    if (found.length === MAX_OFFERS) break;
    if ((kind === undefined || a.kind === kind) && `${a.code} ${a.name}`.toLowerCase().includes(needle)) found.push(a);
  }
  return found;
}

export type ArticlePickerProps = {
  label: string;
  // Only articles of this kind; any kind when not given.
  kind?: string;
  value: { id: string; code: string; name: string } | null;
  // Resolves to the refusal text, or null when the choice was taken.
  onChange: (article: Article | null) => Promise<string | null>;
  inputRef?: Ref<HTMLInputElement>;
};

// The field shows the chosen article's code (its name when the caller knows
// no code).
const shown = (a: { code: string; name: string } | null) => (a ? a.code || a.name : '');

type Offer = { article: Article } | { create: string };

export function ArticlePicker({ label, kind, value, onChange, inputRef }: ArticlePickerProps) {
  const { t, lang } = useT();
  const version = useItemsVersion();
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
    if (!isDesktopShell()) return;
    fresh(articles(lang, version), 'list').then(setList, (e) => setError(issueMessage(e)));
  };
  // A quick add anywhere in the page brings its article into the list.
  useEffect(() => {
    if (lists.size > 0) load();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [version, lang]);

  const typed = text === current ? '' : text;
  const offers = useMemo<Offer[]>(() => {
    const found = matchArticles(list, kind, typed);
    if (found.length === 0 && typed.trim() !== '') return [{ create: typed.trim() }];
    return found.map((article) => ({ article }));
  }, [list, kind, typed]);

  const choose = async (article: Article | null) => {
    setOpen(false);
    if ((article?.id ?? null) === (value?.id ?? null)) {
      setText(current);
      return;
    }
    setText(shown(article));
    setError(await fresh(onChange(article)));
  };

  const take = (offer: Offer) => {
    if ('article' in offer) {
      void choose(offer.article);
      return;
    }
    setOpen(false);
    const wanted = kind;
    openQuickAdd({
      code: offer.create,
      kind: wanted,
      onCreated: (newId, code) => void choose({ id: String(newId), kind: wanted ?? '', code, name: '' }),
    });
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
        dir="ltr"
        aria-expanded={showList}
        aria-controls={showList ? listId : undefined}
        aria-activedescendant={showList ? optionId(highlight) : undefined}
        aria-invalid={error ? true : undefined}
        autoComplete="off"
        spellCheck={false}
        value={text}
        onFocus={() => {
          load();
          setOpen(true);
        }}
        onChange={(e) => {
          const next = e.target.value;
          setText(next);
          setHighlight(0);
          setOpen(true);
          if (next.trim() === '' && value) void choose(null);
        }}
        onKeyDown={(e) => {
          if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
            e.preventDefault();
            setOpen(true);
            const step = e.key === 'ArrowDown' ? 1 : -1;
            setHighlight((h) => Math.max(0, Math.min(offers.length - 1, h + step)));
          } else if (e.key === 'Enter') {
            if (text.trim() === '' || (open && offers[highlight])) e.preventDefault();
            if (open && offers[highlight] && text.trim() !== '') take(offers[highlight]);
          } else if (e.key === 'Escape' && open) {
            // The list closes; the dialog around the field stays.
            e.preventDefault();
            e.stopPropagation();
            setOpen(false);
            setText(current);
          }
        }}
        onBlur={() => {
          setOpen(false);
          if (text !== current) setText(current);
        }}
      />
      {showList && (
        <ul className="picker-options" role="listbox" id={listId} aria-label={label} onMouseDown={(e) => e.preventDefault()}>
          {offers.map((offer, i) => (
            <li
              key={'article' in offer ? offer.article.id : 'create'}
              id={optionId(i)}
              role="option"
              aria-selected={i === highlight}
              onClick={() => take(offer)}
            >
              {'article' in offer ? (
                <>
                  <bdi dir="ltr" className="picker-code">
                    {offer.article.code}
                  </bdi>{' '}
                  {offer.article.name}
                </>
              ) : (
                t('items.quick.createNamed', { code: offer.create })
              )}
            </li>
          ))}
        </ul>
      )}
      {error && <p className="field-error">{error}</p>}
    </div>
  );
}
