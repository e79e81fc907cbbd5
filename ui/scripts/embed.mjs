// Turns the page build into a C++ source that the program compiles in: every
// file's bytes, and for index.html the script-src hash of the bundle it loads
// (SHA-256 of the served bytes, Base64), so the policy pins that bundle.
// Usage: node embed.mjs <dist folder> <output .cpp>
import { createHash } from 'node:crypto';
import { readFileSync, readdirSync, statSync, writeFileSync, existsSync } from 'node:fs';
import { join, relative, sep } from 'node:path';

const [dist, output] = process.argv.slice(2);
if (!dist || !output) {
  console.error('usage: embed.mjs <dist> <output.cpp>');
  process.exit(2);
}

function walk(dir) {
  return readdirSync(dir).flatMap((name) => {
    const full = join(dir, name);
    return statSync(full).isDirectory() ? walk(full) : [full];
  });
}

const files = walk(dist)
  .map((full) => ({ path: '/' + relative(dist, full).split(sep).join('/'), bytes: readFileSync(full) }))
  .sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));

const index = files.find((f) => f.path === '/index.html');
if (!index) {
  console.error('embed: the build has no index.html');
  process.exit(1);
}
const scripts = [...index.bytes.toString('utf8').matchAll(/<script[^>]*\ssrc="([^"]+)"/g)].map((m) => m[1]);
if (scripts.length !== 1) {
  console.error(`embed: index.html must load exactly one script, found ${scripts.length}`);
  process.exit(1);
}
const bundle = files.find((f) => f.path === scripts[0]);
if (!bundle) {
  console.error(`embed: index.html loads ${scripts[0]}, which the build does not hold`);
  process.exit(1);
}
const scriptHash = `'sha256-${createHash('sha256').update(bundle.bytes).digest('base64')}'`;

// Octal escapes are always three digits, so no following byte can extend one.
function literal(bytes) {
  const lines = [];
  let line = '';
  for (const b of bytes) {
    const c = String.fromCharCode(b);
    if (b >= 0x20 && b < 0x7f && c !== '"' && c !== '\\' && c !== '?') line += c;
    else line += '\\' + b.toString(8).padStart(3, '0');
    if (line.length >= 120) {
      lines.push(`"${line}"`);
      line = '';
    }
  }
  if (line.length || !lines.length) lines.push(`"${line}"`);
  return lines.join('\n    ');
}

const cpp = [];
cpp.push('// Generated from the page build by ui/scripts/embed.mjs; do not edit.');
cpp.push('#include "platform/embedded_page.hpp"');
cpp.push('');
cpp.push('namespace tobrek::platform {');
cpp.push('namespace {');
files.forEach((f, i) => {
  cpp.push(`constexpr char file_${i}[] =\n    ${literal(f.bytes)};`);
});
cpp.push('');
cpp.push(`constexpr EmbeddedFile files[${files.length}] = {`);
files.forEach((f, i) => {
  const hash = f === index ? scriptHash : '';
  cpp.push(`    {"${f.path}", {file_${i}, sizeof file_${i} - 1}, "${hash}"},`);
});
cpp.push('};');
cpp.push('} // namespace');
cpp.push('');
cpp.push('Site embedded_page() { return Site{files}; }');
cpp.push('');
cpp.push('} // namespace tobrek::platform');
const text = cpp.join('\n') + '\n';
if (!existsSync(output) || readFileSync(output, 'utf8') !== text) writeFileSync(output, text);
