// Where a program's memory goes: the mappings of each of its processes grouped by what they hold
// (a library by its file name, the heap, other anonymous memory, fonts, shared memory), largest
// first. Used by the benchmarks when BREAKDOWN=1 is set; also runs alone:
// `node tests/bench/memoryBreakdown.mjs PID...` (the PIDs of one program's processes).
//
// PSS divides a page shared by n processes by n, whoever they are, so the kernel's PSS of a
// program falls while other programs that use the same libraries run beside it (WebKit's
// libraries on a machine running other web views). The "alone" figure counts what PSS would be
// with the program run alone: every physical page the program's processes map, once, each
// process taking its share of the pages it shares with the others. It reads the physical page
// numbers from /proc/PID/pagemap (root only); without them it is the kernel's PSS.
import fs from 'node:fs';

const PAGE_KIB = 4;

// A name for a mapping's group: libraries merge their segments, fonts and GL caches are grouped.
export function groupOf(name) {
  if (name === '') return '[anon]';
  if (name === '[heap]' || name === '[stack]' || name.startsWith('[anon:')) return name;
  if (name.startsWith('[')) return '[kernel]';
  if (name.startsWith('/memfd:') || name.startsWith('/dev/shm') || name.startsWith('/SYSV')) return '[shared memory]';
  if (/\.(ttf|otf|ttc|pfb|woff2?)( \(deleted\))?$/i.test(name)) return '[fonts]';
  if (name.includes('/fontconfig/') || name.endsWith('-le64.cache-8')) return '[fontconfig caches]';
  const base = name.split('/').at(-1).replace(/ \(deleted\)$/, '');
  return base.replace(/(\.so)(\.\d+)*$/, '$1');
}

function readText(file) {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch {
    return null;
  }
}

// The mappings of a process that have pages in memory: [{ start, end, group, pss }] (KiB).
function mappings(pid) {
  const text = readText(`/proc/${pid}/smaps`);
  if (text === null) return [];
  const out = [];
  let current = null;
  for (const line of text.split('\n')) {
    const header = /^([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (header) {
      current = { start: BigInt(`0x${header[1]}`), end: BigInt(`0x${header[2]}`), group: groupOf(header[3].trim()), pss: 0, rss: 0, shared: 0, anonymous: 0 };
      out.push(current);
      continue;
    }
    const field = /^(Pss|Rss|Shared_Clean|Shared_Dirty|Anonymous):\s+(\d+) kB/.exec(line);
    if (!field || !current) continue;
    if (field[1].startsWith('Shared')) current.shared += Number(field[2]);
    else current[field[1].toLowerCase()] = Number(field[2]);
  }
  return out.filter((m) => m.rss > 0);
}

// The physical pages of a mapping in memory, as [pfn, anonymous] pairs, or null without access.
function pagesOf(fd, mapping) {
  const first = mapping.start / 4096n;
  const count = Number((mapping.end - mapping.start) / 4096n);
  const out = [];
  const chunk = 65536;
  for (let done = 0; done < count; done += chunk) {
    const n = Math.min(chunk, count - done);
    const buffer = Buffer.alloc(n * 8);
    let read;
    try {
      read = fs.readSync(fd, buffer, 0, buffer.length, Number((first + BigInt(done)) * 8n));
    } catch {
      return null;
    }
    for (let i = 0; i < read / 8; i++) {
      const entry = buffer.readBigUInt64LE(i * 8);
      if (!(entry >> 63n)) continue; // not present
      const pfn = entry & ((1n << 55n) - 1n);
      if (pfn === 0n) return null; // page numbers hidden (not root), or the process is ending
      out.push([pfn, !((entry >> 61n) & 1n)]);
    }
  }
  return out;
}

// For each process: { pid, name, pss, alone, groups: [{ group, alone, anon }] } in KiB, and the
// program's total alone.
export function programMemory(pids) {
  const perProcess = [];
  const owners = new Map(); // pfn -> number of (process, mapping) uses inside the program
  let exact = true;
  for (const pid of pids) {
    const entry = { pid, name: (readText(`/proc/${pid}/comm`) ?? '?').trim(), pss: 0, pages: new Map(), exclusive: new Map() };
    let fd = null;
    try {
      fd = fs.openSync(`/proc/${pid}/pagemap`, 'r');
    } catch {
      exact = false;
    }
    for (const mapping of mappings(pid)) {
      entry.pss += mapping.pss;
      // Pages no other process maps count whole, without reading their page numbers (this keeps
      // the huge, sparse reservations of the JavaScript heap cheap to measure).
      if (mapping.shared === 0) {
        entry.exclusive.set(mapping.group, (entry.exclusive.get(mapping.group) ?? [0, 0]).map((v, i) => v + [mapping.rss, mapping.anonymous][i]));
        continue;
      }
      const pages = fd === null ? null : pagesOf(fd, mapping);
      if (pages === null) {
        if (fd === null) exact = false;
        entry.exclusive.set(mapping.group, (entry.exclusive.get(mapping.group) ?? [0, 0]).map((v, i) => v + [mapping.pss, 0][i]));
        continue;
      }
      const list = entry.pages.get(mapping.group) ?? [];
      for (const page of pages) {
        list.push(page);
        owners.set(page[0], (owners.get(page[0]) ?? 0) + 1);
      }
      entry.pages.set(mapping.group, list);
    }
    if (fd !== null) fs.closeSync(fd);
    perProcess.push(entry);
  }
  const result = perProcess.map(({ pid, name, pss, pages, exclusive }) => {
    for (const group of exclusive.keys()) if (!pages.has(group)) pages.set(group, []);
    const groups = [...pages].map(([group, list]) => {
      let [alone, anon] = exclusive.get(group) ?? [0, 0];
      for (const [pfn, anonymous] of list) {
        const share = PAGE_KIB / owners.get(pfn);
        alone += share;
        if (anonymous) anon += share;
      }
      return { group, alone, anon };
    });
    groups.sort((a, b) => b.alone - a.alone);
    const alone = exact ? groups.reduce((sum, g) => sum + g.alone, 0) : pss;
    return { pid, name, pss, alone, groups };
  });
  return { processes: result, alone: result.reduce((sum, p) => sum + p.alone, 0), exact };
}

const mib = (kib) => (kib / 1024).toFixed(1).padStart(7);

// Text lines for each process: its figures, then every group of at least `minKiB`, then the rest.
export function formatBreakdowns(pids, minKiB = 1024) {
  const { processes, alone, exact } = programMemory(pids);
  const out = [`  program: ${mib(alone).trim()} MiB ${exact ? 'PSS run alone' : 'PSS (page numbers unreadable: shared with other programs)'}`];
  for (const p of processes) {
    out.push(`  pid ${p.pid} ${p.name}: ${mib(p.alone).trim()} MiB alone, ${mib(p.pss).trim()} MiB PSS now  (group: alone / of it anonymous, MiB)`);
    let rest = 0;
    let restCount = 0;
    for (const g of p.groups) {
      if (g.alone < minKiB) {
        rest += g.alone;
        restCount++;
        continue;
      }
      out.push(`    ${g.group.padEnd(40)} ${mib(g.alone)} ${mib(g.anon)}`);
    }
    if (restCount) out.push(`    ${`(${restCount} smaller groups)`.padEnd(40)} ${mib(rest)}`);
  }
  return out;
}

if (process.argv[1] && import.meta.url.endsWith(process.argv[1].split('/').at(-1))) {
  const pids = process.argv.slice(2).map(Number);
  console.log(formatBreakdowns(pids, Number(process.env.MIN_KIB ?? 1024)).join('\n'));
}
