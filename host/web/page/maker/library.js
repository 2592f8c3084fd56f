// The disks being made in this browser: a list of works, each kept in the
// store under a key of its own, and the one open. Each is opened, renamed,
// duplicated and deleted (asked first) from the list on the page.
import {stored} from './store.js';

const kListKey = 'library';
// Where the one work was kept before there was a list: it stays the first.
const kFirstKey = 'sources';

const $ = (id) => document.getElementById(id);
const newKey = () => 'work-' + Date.now().toString(36) + '-' + Math.random().toString(36).slice(2, 8);

// `env`: owner() whether this tab may write, workNow() the open work as it
// is kept, saveNow() a promise of it kept, notKept(e) a refused write said,
// and begin(work, chosen) the page on a work (null: a new disk from the
// default pack), calling chosen() just before the page holds it: the key
// changes only then, so no save of the work left lands on the one opened.
export function createLibrary(env) {
  let list = {open: kFirstKey, works: [{key: kFirstKey, name: 'My disk'}]};

  // The list as kept, and the open work's record (null for none yet).
  async function load() {
    const kept = await stored((s) => s.get(kListKey));
    if (kept && Array.isArray(kept.works) && kept.works.some((w) => w.key === kept.open)) list = kept;
    draw();
    return stored((s) => s.get(list.open));
  }
  const key = () => list.open;
  const entry = (k) => list.works.find((w) => w.key === k);
  const freeName = (base) => {
    for (let n = 1; ; n++) {
      const name = n === 1 ? base : base + ' ' + n;
      if (!list.works.some((w) => w.name === name)) return name;
    }
  };

  // Writes the list, and with it the records given (key -> work or null to delete).
  async function keep(records = new Map()) {
    try {
      await stored((s) => {
        for (const [k, work] of records) if (work) s.put(work, k); else s.delete(k);
        return s.put(list, kListKey);
      });
    } catch (e) {
      env.notKept(e);
      return false;
    }
    return true;
  }

  async function open(k) {
    if (!env.owner() || k === list.open || !entry(k)) return;
    await env.saveNow();
    let work = null;
    try {
      work = await stored((s) => s.get(k));
    } catch (e) {
      env.notKept(e);
      return;
    }
    await env.begin(work && work.files ? work : null, () => { list.open = k; });
    await keep();
    draw();
  }
  async function start() {
    if (!env.owner()) return;
    await env.saveNow();
    const k = newKey();
    list.works.push({key: k, name: freeName('New disk')});
    await env.begin(null, () => { list.open = k; });
    await keep();
    draw();
  }
  async function rename(k) {
    const w = entry(k);
    if (!env.owner() || !w) return;
    const name = (prompt('The name of this disk in your list:', w.name) || '').trim();
    if (!name || name === w.name) return;
    w.name = name;
    await keep();
    draw();
  }
  async function duplicate(k) {
    const w = entry(k);
    if (!env.owner() || !w) return;
    let work;
    try {
      work = k === list.open ? env.workNow() : await stored((s) => s.get(k));
    } catch (e) {
      env.notKept(e);
      return;
    }
    const copy = {key: newKey(), name: freeName(w.name + ' (copy)')};
    list.works.splice(list.works.indexOf(w) + 1, 0, copy);
    if (!await keep(new Map([[copy.key, work || null]]))) list.works = list.works.filter((x) => x !== copy);
    draw();
  }
  async function remove(k) {
    const w = entry(k);
    if (!env.owner() || !w) return;
    if (!confirm('Delete \u201c' + w.name + '\u201d? Its sources are gone from this browser for good.')) return;
    list.works = list.works.filter((x) => x !== w);
    if (!list.works.length) list.works.push({key: newKey(), name: freeName('New disk')});
    if (k === list.open) {
      // The next in the list is opened in its place.
      const next = list.works[0].key;
      let work = null;
      try {
        work = await stored((s) => s.get(next));
      } catch (e) {
        env.notKept(e);
      }
      await env.begin(work && work.files ? work : null, () => { list.open = next; });
    }
    await keep(new Map([[k, null]]));
    draw();
  }

  function draw() {
    $('works').replaceChildren(...list.works.map((w) => {
      const li = document.createElement('li');
      const name = document.createElement('button');
      name.type = 'button';
      name.className = 'link work-name';
      name.textContent = w.name;
      name.onclick = () => open(w.key);
      if (w.key === list.open) li.setAttribute('aria-current', 'true');
      li.append(name);
      for (const [text, action] of [['Rename', rename], ['Duplicate', duplicate], ['Delete', remove]]) {
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = text;
        button.setAttribute('aria-label', text + ' ' + w.name);
        button.onclick = () => action(w.key);
        li.append(button);
      }
      return li;
    }));
  }
  $('new-work').onclick = start;

  return {load, key};
}
