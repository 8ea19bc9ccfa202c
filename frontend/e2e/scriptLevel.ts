// Whether a built script runs on the oldest browsers the booth and the jury's
// page must serve (vite.config.ts, `oldestBrowsers`): it must parse at
// ES2020, hold no regular expression those browsers reject, and use no
// built-in they lack unless the same script tests for it first. Built chunks
// are minified, so the check reads their syntax tree, never their text.
import { type Node, parse } from 'acorn';

export type Engine = 'safari' | 'chrome' | 'firefox';
/** The first version of each engine that has a feature (Infinity: none yet). */
export type Support = Record<Engine, number>;

/**
 * Built-ins newer than Safari 14, Chrome 87 or Firefox 78 somewhere, with
 * the version of each engine that brought them. `method` is found as any
 * `.name`, `static` as `Owner.name`, `global` as a bare name or a member of
 * `globalThis`, `window` or `self`.
 */
export const newerBuiltIns: {
  name: string;
  kind: 'method' | 'static' | 'global';
  since: Support;
}[] = [
  { name: 'at', kind: 'method', since: { chrome: 92, firefox: 90, safari: 15.4 } },
  { name: 'Object.hasOwn', kind: 'static', since: { chrome: 93, firefox: 92, safari: 15.4 } },
  { name: 'findLast', kind: 'method', since: { chrome: 97, firefox: 104, safari: 15.4 } },
  { name: 'findLastIndex', kind: 'method', since: { chrome: 97, firefox: 104, safari: 15.4 } },
  { name: 'toSorted', kind: 'method', since: { chrome: 110, firefox: 115, safari: 16 } },
  { name: 'toReversed', kind: 'method', since: { chrome: 110, firefox: 115, safari: 16 } },
  { name: 'toSpliced', kind: 'method', since: { chrome: 110, firefox: 115, safari: 16 } },
  { name: 'isWellFormed', kind: 'method', since: { chrome: 111, firefox: 119, safari: 16.4 } },
  { name: 'toWellFormed', kind: 'method', since: { chrome: 111, firefox: 119, safari: 16.4 } },
  { name: 'Object.groupBy', kind: 'static', since: { chrome: 117, firefox: 119, safari: 17.4 } },
  { name: 'Map.groupBy', kind: 'static', since: { chrome: 117, firefox: 119, safari: 17.4 } },
  { name: 'Promise.any', kind: 'static', since: { chrome: 85, firefox: 79, safari: 14 } },
  { name: 'AggregateError', kind: 'global', since: { chrome: 85, firefox: 79, safari: 14 } },
  { name: 'WeakRef', kind: 'global', since: { chrome: 84, firefox: 79, safari: 14.1 } },
  {
    name: 'FinalizationRegistry',
    kind: 'global',
    since: { chrome: 84, firefox: 79, safari: 14.1 },
  },
  {
    name: 'Promise.withResolvers',
    kind: 'static',
    since: { chrome: 119, firefox: 121, safari: 17.4 },
  },
  { name: 'Promise.try', kind: 'static', since: { chrome: 128, firefox: 134, safari: 18.2 } },
  { name: 'Array.fromAsync', kind: 'static', since: { chrome: 121, firefox: 115, safari: 16.4 } },
  { name: 'structuredClone', kind: 'global', since: { chrome: 98, firefox: 94, safari: 15.4 } },
  { name: 'reportError', kind: 'global', since: { chrome: 95, firefox: 93, safari: 15.4 } },
  // Safari has none.
  {
    name: 'requestIdleCallback',
    kind: 'global',
    since: { chrome: 47, firefox: 55, safari: Infinity },
  },
  // BigInt itself is in all three; its typed arrays and DataView calls came later to Safari.
  { name: 'BigInt64Array', kind: 'global', since: { chrome: 67, firefox: 68, safari: 15 } },
  { name: 'BigUint64Array', kind: 'global', since: { chrome: 67, firefox: 68, safari: 15 } },
  { name: 'getBigInt64', kind: 'method', since: { chrome: 67, firefox: 68, safari: 15 } },
  { name: 'getBigUint64', kind: 'method', since: { chrome: 67, firefox: 68, safari: 15 } },
  { name: 'setBigInt64', kind: 'method', since: { chrome: 67, firefox: 68, safari: 15 } },
  { name: 'setBigUint64', kind: 'method', since: { chrome: 67, firefox: 68, safari: 15 } },
  {
    name: 'Uint8Array.fromHex',
    kind: 'static',
    since: { chrome: 140, firefox: 133, safari: 18.2 },
  },
  {
    name: 'Uint8Array.fromBase64',
    kind: 'static',
    since: { chrome: 140, firefox: 133, safari: 18.2 },
  },
  { name: 'toHex', kind: 'method', since: { chrome: 140, firefox: 133, safari: 18.2 } },
  { name: 'toBase64', kind: 'method', since: { chrome: 140, firefox: 133, safari: 18.2 } },
  { name: 'Float16Array', kind: 'global', since: { chrome: 135, firefox: 129, safari: 18.2 } },
  { name: 'Iterator', kind: 'global', since: { chrome: 122, firefox: 131, safari: 18.4 } },
  { name: 'RegExp.escape', kind: 'static', since: { chrome: 136, firefox: 134, safari: 18.2 } },
  { name: 'AbortSignal.timeout', kind: 'static', since: { chrome: 103, firefox: 100, safari: 16 } },
  { name: 'AbortSignal.any', kind: 'static', since: { chrome: 116, firefox: 124, safari: 17.4 } },
  { name: 'throwIfAborted', kind: 'method', since: { chrome: 100, firefox: 97, safari: 15.4 } },
  { name: 'URL.canParse', kind: 'static', since: { chrome: 120, firefox: 115, safari: 17 } },
  { name: 'Intl.ListFormat', kind: 'static', since: { chrome: 72, firefox: 78, safari: 14.1 } },
  { name: 'Intl.DisplayNames', kind: 'static', since: { chrome: 81, firefox: 86, safari: 14.1 } },
  { name: 'Intl.Segmenter', kind: 'static', since: { chrome: 87, firefox: 125, safari: 14.1 } },
  { name: 'showModal', kind: 'method', since: { chrome: 37, firefox: 98, safari: 15.4 } },
  { name: 'checkVisibility', kind: 'method', since: { chrome: 105, firefox: 106, safari: 17.4 } },
  { name: 'randomUUID', kind: 'method', since: { chrome: 92, firefox: 95, safari: 15.4 } },
];

/** Lookbehind in a regular expression: Safari before 16.4 rejects the whole script. */
const lookbehind = /\(\?<[=!]/;
const lookbehindSince: Support = { chrome: 62, firefox: 78, safari: 16.4 };

const globalObjects = new Set(['globalThis', 'window', 'self']);

export function newerThan(since: Support, oldest: Support): Engine[] {
  return (Object.keys(oldest) as Engine[]).filter((engine) => since[engine] > oldest[engine]);
}

function describeEngines(since: Support, engines: Engine[]): string {
  const names: Record<Engine, string> = { safari: 'Safari', chrome: 'Chrome', firefox: 'Firefox' };
  const version = (engine: Engine) =>
    Number.isFinite(since[engine])
      ? `${names[engine]} ${since[engine]}`
      : `not in ${names[engine]}`;
  return engines.map(version).join(', ');
}

type AnyNode = Node & Record<string, any>;

function children(node: AnyNode): AnyNode[] {
  const found: AnyNode[] = [];
  for (const [key, value] of Object.entries(node)) {
    if (key === 'loc') continue;
    for (const item of Array.isArray(value) ? value : [value]) {
      if (item && typeof item === 'object' && typeof item.type === 'string') found.push(item);
    }
  }
  return found;
}

/** The name a reference ends in: `x` for `x`, `b` for `a.b` and `a["b"]`. */
function lastName(node: AnyNode | null | undefined): string | undefined {
  if (!node) return undefined;
  if (node.type === 'Identifier') return node.name;
  if (node.type === 'MemberExpression') return propertyName(node);
  if (node.type === 'ChainExpression') return lastName(node.expression);
  return undefined;
}

function propertyName(member: AnyNode): string | undefined {
  const { property, computed } = member;
  if (!computed && property.type === 'Identifier') return property.name;
  if (property.type === 'Literal' && typeof property.value === 'string') return property.value;
  return undefined;
}

function stringArgument(node: AnyNode | undefined): string | undefined {
  if (!node) return undefined;
  if (node.type === 'Literal' && typeof node.value === 'string') return node.value;
  if (node.type === 'TemplateLiteral' && node.quasis.length === 1)
    return node.quasis[0].value.cooked;
  return undefined;
}

interface Use {
  name: string;
  at: number;
}

/** What a script uses and which names it tests for before using them. */
function readScript(program: AnyNode) {
  const uses: Use[] = [];
  const guarded = new Set<string>();
  const regexps: Use[] = [];
  const imports: string[] = [];
  const guard = (node: AnyNode | undefined) => {
    const name = lastName(node);
    if (name) guarded.add(name);
  };
  const visit = (node: AnyNode, parent?: AnyNode) => {
    switch (node.type) {
      case 'UnaryExpression':
        if (node.operator === 'typeof' || node.operator === '!') guard(node.argument);
        break;
      case 'BinaryExpression':
        if (node.operator === 'in') {
          const name = stringArgument(node.left);
          if (name) guarded.add(name);
        }
        break;
      case 'IfStatement':
      case 'ConditionalExpression':
        guard(node.test);
        break;
      case 'LogicalExpression':
        guard(node.left);
        break;
      case 'MemberExpression': {
        const name = propertyName(node);
        if (name) {
          // A method counts where it is called: `e.at` alone may be any object's field.
          const called = parent?.type === 'CallExpression' && parent.callee === node;
          if (called) uses.push({ name: `.${name}`, at: node.property.start });
          if (node.object.type === 'Identifier')
            uses.push({ name: `${node.object.name}.${name}`, at: node.property.start });
        }
        break;
      }
      case 'Identifier': {
        const isProperty =
          (parent?.type === 'MemberExpression' && parent.property === node && !parent.computed) ||
          (parent?.type === 'Property' && parent.key === node && !parent.computed) ||
          (parent?.type === 'MethodDefinition' && parent.key === node && !parent.computed);
        if (!isProperty) uses.push({ name: node.name, at: node.start });
        break;
      }
      case 'Literal':
        if (node.regex && lookbehind.test(node.regex.pattern))
          regexps.push({ name: node.regex.pattern, at: node.start });
        break;
      case 'NewExpression':
      case 'CallExpression': {
        const pattern = stringArgument(node.arguments[0]);
        if (lastName(node.callee) === 'RegExp' && pattern && lookbehind.test(pattern))
          regexps.push({ name: pattern, at: node.start });
        break;
      }
      case 'ImportDeclaration':
      case 'ExportAllDeclaration':
      case 'ExportNamedDeclaration':
      case 'ImportExpression': {
        const source = stringArgument(node.source);
        if (source) imports.push(source);
        break;
      }
    }
    for (const child of children(node)) visit(child, node);
  };
  visit(program);
  return { uses, guarded, regexps, imports };
}

function excerpt(code: string, at: number): string {
  return code.slice(Math.max(0, at - 40), at + 40).replace(/\s+/g, ' ');
}

export interface ScriptReport {
  /** What stops the script on an oldest browser, one line each; empty when nothing. */
  findings: string[];
  /** The scripts it imports, statically or on demand, as written. */
  imports: string[];
}

/** Checks one script (an ES module) against the oldest browsers. */
export function checkScript(name: string, code: string, oldest: Support): ScriptReport {
  let program: AnyNode;
  try {
    program = parse(code, { ecmaVersion: 2020, sourceType: 'module' }) as AnyNode;
  } catch (error) {
    const at = (error as { pos?: number }).pos ?? 0;
    return {
      findings: [`${name}: not ES2020 (${(error as Error).message}): «${excerpt(code, at)}»`],
      imports: [],
    };
  }
  const { uses, guarded, regexps, imports } = readScript(program);
  const findings: string[] = [];
  const lookbehindEngines = newerThan(lookbehindSince, oldest);
  if (lookbehindEngines.length) {
    for (const use of regexps)
      findings.push(
        `${name}: a regular expression with lookbehind (${describeEngines(lookbehindSince, lookbehindEngines)}): «${excerpt(code, use.at)}»`,
      );
  }
  for (const builtIn of newerBuiltIns) {
    const engines = newerThan(builtIn.since, oldest);
    const shortName = builtIn.name.split('.').pop()!;
    if (!engines.length || guarded.has(shortName)) continue;
    const wanted =
      builtIn.kind === 'method'
        ? [`.${builtIn.name}`]
        : builtIn.kind === 'static'
          ? [builtIn.name]
          : [builtIn.name, ...[...globalObjects].map((object) => `${object}.${builtIn.name}`)];
    const use = uses.find((u) => wanted.includes(u.name));
    if (use)
      findings.push(
        `${name}: ${builtIn.name} without a test for it first (${describeEngines(builtIn.since, engines)}): «${excerpt(code, use.at)}»`,
      );
  }
  return { findings, imports };
}

export interface ServedScripts {
  /** The paths of the scripts checked, in the order found. */
  scripts: string[];
  findings: string[];
}

/**
 * Checks every script that a page of the program can load: the page's module
 * scripts and whatever they import, at once or on demand, as the program
 * serves them.
 */
export async function checkServedScripts(
  baseUrl: string,
  pagePath: string,
  oldest: Support,
): Promise<ServedScripts> {
  const fetchText = async (url: URL) => {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url.pathname} → ${response.status}`);
    return response.text();
  };
  const page = new URL(pagePath, baseUrl);
  const html = await fetchText(page);
  const pending = [...html.matchAll(/<script\b[^>]*\btype="module"[^>]*\bsrc="([^"]+)"/g)].map(
    (match) => new URL(match[1], page),
  );
  const seen = new Set<string>();
  const result: ServedScripts = { scripts: [], findings: [] };
  for (let url = pending.shift(); url; url = pending.shift()) {
    if (seen.has(url.pathname)) continue;
    seen.add(url.pathname);
    result.scripts.push(url.pathname);
    const { findings, imports } = checkScript(url.pathname, await fetchText(url), oldest);
    result.findings.push(...findings);
    for (const specifier of imports) pending.push(new URL(specifier, url));
  }
  return result;
}
