// Vornhale's completion sidecar: reads one JSON request per line on standard input, completes the command line of
// each "complete" request from the Fig completion specs, and writes one JSON reply per line on standard output.
// Commands that a spec's generators need are never run here: they go to the program as "exec" requests, which it
// runs on the terminal's host and answers on standard input. Diagnostics go to standard error.

import { pathToFileURL } from "node:url";
import { join } from "node:path";
import { createInterface } from "node:readline";

const DEFAULT_PRIORITY = 50;
const EXEC_TIMEOUT_MS = 5000;
const EXEC_ANSWER_GRACE_MS = 3000;
// Shell syntax in a generator's script text: such a script would need a shell, and we run none.
const SHELL_SYNTAX = /[|&;<>()$`\\"'*?[\]{}~!#\n]/;

// ---- Payload and tokens ---------------------------------------------------------------------------------------

export function decodePayload(text) {
  const object = JSON.parse(Buffer.from(text, "base64").toString("utf8"));
  const line = typeof object.line === "string" ? object.line : "";
  const chars = Array.from(line);
  const cursor = Number.isInteger(object.cursor) ? Math.min(Math.max(object.cursor, 0), chars.length) : chars.length;
  return { line, cursor, cwd: object.cwd ?? null, shell: object.shell ?? null };
}

// Splits the line (up to the cursor) into words the way a POSIX shell would for completion: single and double
// quotes, backslash escapes. Offsets count characters. The last token is the one the cursor is in (possibly empty).
export function tokenize(line, cursor) {
  const chars = Array.from(line).slice(0, cursor);
  const tokens = [];
  let current = null;
  let quote = null;
  for (let i = 0; i < chars.length; i++) {
    const c = chars[i];
    if (current === null) {
      if (c === " " || c === "\t") continue;
      current = { text: "", start: i, end: i, quoted: false };
    }
    if (quote) {
      if (c === quote) quote = null;
      else if (c === "\\" && quote === '"' && i + 1 < chars.length) current.text += chars[++i];
      else current.text += c;
    } else if (c === "'" || c === '"') {
      quote = c;
      current.quoted = true;
    } else if (c === "\\" && i + 1 < chars.length) {
      current.text += chars[++i];
    } else if (c === " " || c === "\t") {
      current.end = i;
      tokens.push(current);
      current = null;
      continue;
    } else {
      current.text += c;
    }
    current.end = i + 1;
  }
  if (current === null) current = { text: "", start: chars.length, end: chars.length, quoted: false };
  else current.end = chars.length;
  tokens.push(current);
  return tokens;
}

// ---- Specs ----------------------------------------------------------------------------------------------------

const specCache = new Map();

// A command name maps to one module file in the specs folder; anything that could leave the folder is refused.
export function specFileName(command) {
  if (!/^[A-Za-z0-9_+.@-][A-Za-z0-9_+.@/-]*$/.test(command)) return null;
  if (command.split("/").some((part) => part === "" || part === "." || part === "..")) return null;
  return `${command}.js`;
}

export async function loadSpec(specsDir, command) {
  const file = specFileName(command);
  if (!file) return null;
  const path = join(specsDir, file);
  if (!specCache.has(path)) {
    specCache.set(
      path,
      import(pathToFileURL(path).href).then(
        (module) => module.default ?? null,
        () => null,
      ),
    );
  }
  return specCache.get(path);
}

const names = (item) => (Array.isArray(item.name) ? item.name : [item.name]).filter((n) => typeof n === "string");
const asArray = (value) => (value === undefined || value === null ? [] : Array.isArray(value) ? value : [value]);

// Options of a command and the persistent options of the commands above it.
function optionsAt(path) {
  const options = [...asArray(path[path.length - 1].options)];
  for (const parent of path.slice(0, -1)) options.push(...asArray(parent.options).filter((o) => o.isPersistent));
  return options;
}

const requiredArgs = (item) => asArray(item.args).filter((a) => !a.isOptional);

// Walks the finished tokens through subcommands, options and arguments. The result says what the token under the
// cursor completes: the arguments of an option, or the current command's subcommands, options and arguments.
export function walk(spec, tokens) {
  const path = [spec];
  let pendingArgs = []; // arguments an option still expects
  let positional = 0;
  let optionsEnded = false;
  for (const token of tokens.slice(1, -1)) {
    const text = token.text;
    if (pendingArgs.length > 0) {
      pendingArgs.shift();
      continue;
    }
    const command = path[path.length - 1];
    if (!optionsEnded && text === "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && text.startsWith("-") && text.length > 1) {
      const [flag] = text.split("=");
      const option = optionsAt(path).find((o) => names(o).includes(flag));
      if (option && !text.includes("=")) pendingArgs = requiredArgs(option);
      continue;
    }
    const sub = positional === 0 ? asArray(command.subcommands).find((s) => names(s).includes(text)) : null;
    if (sub) {
      path.push(sub);
      positional = 0;
      continue;
    }
    const args = asArray(command.args);
    if (!(args[positional]?.isVariadic)) positional++;
  }
  const command = path[path.length - 1];
  if (pendingArgs.length > 0) return { path, args: [pendingArgs[0]], subcommands: [], options: [] };
  const args = asArray(command.args);
  const arg = args[Math.min(positional, Math.max(args.length - 1, 0))];
  const argsHere = positional < args.length || arg?.isVariadic ? [arg].filter(Boolean) : [];
  return {
    path,
    args: argsHere,
    subcommands: positional === 0 ? asArray(command.subcommands) : [],
    options: optionsEnded ? [] : optionsAt(path),
  };
}

// ---- Generators -----------------------------------------------------------------------------------------------

// Script text from a spec runs without a shell: plain words only.
export function scriptToCommand(script) {
  if (Array.isArray(script)) return script.length > 0 ? { command: script[0], args: script.slice(1) } : null;
  if (typeof script !== "string" || SHELL_SYNTAX.test(script)) return null;
  const words = script.trim().split(/\s+/).filter(Boolean);
  return words.length > 0 ? { command: words[0], args: words.slice(1) } : null;
}

function shellCommandRunner(exec, cwd, env) {
  return async (request) => {
    const command =
      typeof request === "string" || Array.isArray(request)
        ? scriptToCommand(request)
        : request && typeof request.command === "string"
          ? { command: request.command, args: asArray(request.args).map(String) }
          : null;
    if (!command) return { stdout: "", stderr: "command needs a shell", status: 1 };
    return exec({
      command: command.command,
      args: command.args,
      cwd: request?.cwd ?? cwd ?? undefined,
      env: request?.env ?? env,
      timeout: request?.timeout ?? EXEC_TIMEOUT_MS,
    });
  };
}

function templateSuggestions(templates, stdout) {
  const wanted = new Set(asArray(templates));
  const out = [];
  for (const entry of stdout.split("\n")) {
    if (!entry || entry === "./") continue;
    const folder = entry.endsWith("/");
    if (folder ? wanted.has("folders") || wanted.has("filepaths") : wanted.has("filepaths")) {
      out.push({ name: entry, type: folder ? "folder" : "file" });
    }
  }
  return out;
}

async function runGenerator(generator, ctx) {
  const { tokens, exec, cwd, env, searchTerm, context } = ctx;
  const words = tokens.map((t) => t.text);
  const run = shellCommandRunner(exec, cwd, env);
  if (generator.template) {
    const dir = searchTerm.includes("/") ? searchTerm.slice(0, searchTerm.lastIndexOf("/") + 1) : "";
    const result = await run({ command: "ls", args: ["-1ApL", ...(dir ? [dir] : [])] });
    const items = templateSuggestions(generator.template, result.stdout);
    return generator.filterTemplateSuggestions ? generator.filterTemplateSuggestions(items) : items;
  }
  if (generator.custom) {
    const result = await generator.custom(words, run, {
      currentWorkingDirectory: cwd,
      currentProcess: context.currentProcess ?? "",
      environmentVariables: env ?? {},
      searchTerm,
      sshPrefix: "",
      isDangerous: false,
    });
    return asArray(result);
  }
  if (generator.script) {
    const script = typeof generator.script === "function" ? generator.script(words) : generator.script;
    const result = await run(script);
    if (generator.postProcess) return asArray(generator.postProcess(result.stdout, words));
    if (generator.splitOn) {
      return result.stdout
        .split(generator.splitOn)
        .filter(Boolean)
        .map((name) => ({ name }));
    }
  }
  return [];
}

// ---- Suggestions ----------------------------------------------------------------------------------------------

function queryTermOf(generator, searchTerm) {
  const q = generator?.getQueryTerm;
  if (typeof q === "function") return q(searchTerm);
  if (typeof q === "string") return searchTerm.slice(searchTerm.lastIndexOf(q) + 1);
  if (generator?.template) return searchTerm.slice(searchTerm.lastIndexOf("/") + 1);
  return searchTerm;
}

function defaultIcon(type) {
  return `fig://icon?type=${type === "subcommand" ? "command" : type === "arg" ? "box" : type}`;
}

function makeSuggestion(item, type, range, context) {
  const [name] = names(item);
  if (name === undefined) return null;
  const finalType = item.type ?? type;
  const labels = asArray(item.args)
    .map((a) => a.name)
    .filter((n) => typeof n === "string");
  const key = `${finalType}:${name}`;
  return {
    key,
    name: names(item).join(", "),
    value: typeof item.insertValue === "string" ? item.insertValue.replace(/\{cursor\}/g, "") : name,
    replaceRange: range,
    description: typeof item.description === "string" ? item.description : null,
    icon: typeof item.icon === "string" && !item.icon.startsWith("http") ? item.icon : defaultIcon(finalType),
    type: finalType,
    argLabels: labels,
    isDangerous: item.isDangerous === true,
    priority: Number.isFinite(item.priority) ? item.priority : DEFAULT_PRIORITY,
    accepted: context.acceptedSuggestions?.[key] ?? 0,
    names: names(item),
    hidden: item.hidden === true,
  };
}

function matches(suggestion, term) {
  if (suggestion.hidden) return suggestion.names.includes(term);
  return suggestion.names.some((n) => n.startsWith(term)) || suggestion.names.some((n) => n.toLowerCase().startsWith(term.toLowerCase()));
}

// Ranking: an exact prefix match before a case-insensitive one, then recently accepted, then the spec's priority,
// then the spec's own order.
export function rank(suggestions, term) {
  const exactPrefix = (s) => (s.names.some((n) => n.startsWith(term)) ? 1 : 0);
  return suggestions
    .map((s, index) => ({ s, index }))
    .filter(({ s }) => matches(s, term))
    .sort(
      (a, b) =>
        exactPrefix(b.s) - exactPrefix(a.s) ||
        b.s.accepted - a.s.accepted ||
        b.s.priority - a.s.priority ||
        a.index - b.index,
    )
    .map(({ s }) => s);
}

function finish(list) {
  const seen = new Set();
  const out = [];
  for (const s of list) {
    if (seen.has(s.key)) continue;
    seen.add(s.key);
    const { priority, accepted, names: _n, hidden, ...wire } = s;
    out.push(wire);
  }
  return out;
}

// Completes one decoded request. `exec` runs a command on the terminal's host and resolves to its result.
export async function complete(params, exec) {
  const payload = decodePayload(params.payload);
  const context = params.context ?? {};
  const tokens = tokenize(payload.line, payload.cursor);
  const current = tokens[tokens.length - 1];
  const cwd = payload.cwd ?? context.currentWorkingDirectory ?? null;
  const env = context.environmentVariables ?? {};
  const range = (termLength) => ({ start: payload.cursor - termLength, end: current.end });
  const searchTerm = current.text;

  if (tokens.length === 1) {
    const commands = asArray(context.availableCommands).map((name) =>
      makeSuggestion({ name }, "command", range(Array.from(searchTerm).length), context),
    );
    return finish(rank(commands.filter(Boolean), searchTerm).slice(0, 200));
  }

  const spec = await loadSpec(params.specsDir, tokens[0].text);
  if (!spec || typeof spec !== "object") return [];
  const place = walk(spec, tokens);
  const termRange = range(Array.from(searchTerm).length);
  const commandItems = [];
  if (!searchTerm.startsWith("-")) {
    for (const sub of place.subcommands) commandItems.push(makeSuggestion(sub, "subcommand", termRange, context));
  }
  const optionItems = [];
  if (searchTerm.startsWith("-") || (place.subcommands.length === 0 && place.args.length === 0)) {
    for (const option of place.options) optionItems.push(makeSuggestion(option, "option", termRange, context));
  }

  const staticItems = [];
  const generatedItems = [];
  for (const arg of place.args) {
    for (const s of asArray(arg.suggestions)) {
      staticItems.push(makeSuggestion(typeof s === "string" ? { name: s } : s, "arg", termRange, context));
    }
    const generators = context.generatorsSupported === false ? [] : [...asArray(arg.generators)];
    for (const t of asArray(arg.template)) generators.push({ template: t });
    for (const generator of generators) {
      const query = queryTermOf(generator, searchTerm);
      let generated = [];
      try {
        generated = asArray(await runGenerator(generator, { tokens, exec, cwd, env, searchTerm, context }));
      } catch (error) {
        process.stderr.write(`generator failed: ${error?.message ?? error}\n`);
      }
      const queryRange = range(Array.from(query).length);
      const made = generated
        .filter((g) => g && typeof g === "object")
        .map((g) => makeSuggestion(g, "arg", queryRange, context))
        .filter(Boolean);
      generatedItems.push(...rank(made, query));
    }
  }
  const ranked = [
    ...rank(commandItems.filter(Boolean), searchTerm),
    ...rank(staticItems.filter(Boolean), searchTerm),
    ...generatedItems,
    ...rank(optionItems.filter(Boolean), searchTerm),
  ];
  return finish(ranked).slice(0, 200);
}

// ---- Protocol loop --------------------------------------------------------------------------------------------

// Serves requests from `input` lines, writing replies with `write(line)`. Requests run concurrently; every reply
// carries its request's id.
export function serve(input, write) {
  let nextExecId = 1;
  const execWaiters = new Map();
  const send = (message) => write(`${JSON.stringify(message)}\n`);

  const handleComplete = async (message) => {
    const params = message.params ?? {};
    const requestId = params.requestId ?? message.id;
    // The program answers only while the request is open; an unanswered command counts as failed.
    const exec = (request) =>
      new Promise((resolve) => {
        const id = nextExecId++;
        const timer = setTimeout(() => {
          execWaiters.delete(id);
          resolve({ stdout: "", stderr: "no answer", status: 1 });
        }, (request.timeout ?? EXEC_TIMEOUT_MS) + EXEC_ANSWER_GRACE_MS);
        execWaiters.set(id, (result) => {
          clearTimeout(timer);
          resolve(result);
        });
        send({ id, method: "exec", params: { parentId: requestId, request } });
      });
    try {
      const suggestions = await complete(params, exec);
      send({ id: message.id, result: { requestId, suggestions } });
    } catch (error) {
      send({ id: message.id, error: String(error?.message ?? error) });
    }
  };

  const lines = createInterface({ input, crlfDelay: Infinity });
  lines.on("line", (line) => {
    let message;
    try {
      message = JSON.parse(line);
    } catch {
      process.stderr.write("ignoring a line that is not JSON\n");
      return;
    }
    if (message?.method === "complete") {
      handleComplete(message);
    } else if (message && "result" in message && execWaiters.has(message.id)) {
      const resolve = execWaiters.get(message.id);
      execWaiters.delete(message.id);
      resolve(message.result);
    }
  });
  return lines;
}

const isMain = process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href;
if (isMain) {
  serve(process.stdin, (line) => process.stdout.write(line));
}
