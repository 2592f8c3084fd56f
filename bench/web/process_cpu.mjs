// CPU ticks (hundredths of a second) of a process and all its descendants,
// from /proc: a browser's whole cost, whichever of its processes bears it.
import fs from 'node:fs';

export function treeTicks(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync('/proc/' + entry + '/stat', 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = Number(fields[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push({pid: Number(entry), ticks: Number(fields[11]) + Number(fields[12])});
    } catch (e) { /* gone */ }
  }
  const own = fs.readFileSync('/proc/' + pid + '/stat', 'utf8');
  const ownFields = own.slice(own.lastIndexOf(')') + 2).split(' ');
  let total = Number(ownFields[11]) + Number(ownFields[12]);
  const stack = [pid];
  while (stack.length) {
    for (const child of children.get(stack.pop()) || []) {
      total += child.ticks;
      stack.push(child.pid);
    }
  }
  return total;
}
