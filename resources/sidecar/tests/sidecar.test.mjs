// The sidecar's own tests: tokens, spec walking, generators through exec requests, and the protocol loop.
import { test } from "node:test";
import assert from "node:assert/strict";
import { PassThrough } from "node:stream";
import { mkdtempSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { tokenize, decodePayload, specFileName, scriptToCommand, walk, complete, serve, rank } from "../sidecar.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const realSpecs = join(here, "..", "..", "..", "node_modules", "@withfig", "autocomplete", "build");

const payload = (line, cursor = Array.from(line).length, cwd = "/tmp") =>
  Buffer.from(JSON.stringify({ line, cursor, cwd, shell: "bash", source: "terminal" })).toString("base64");

test("tokenize splits like a shell, up to the cursor", () => {
  const cases = [
    { line: "git ch", cursor: 6, texts: ["git", "ch"], last: { start: 4, end: 6 } },
    { line: "cd ", cursor: 3, texts: ["cd", ""], last: { start: 3, end: 3 } },
    { line: "ls 'a b' c", cursor: 10, texts: ["ls", "a b", "c"], last: { start: 9, end: 10 } },
    { line: 'echo "x\\"y"', cursor: 11, texts: ["echo", 'x"y'] },
    { line: "cat a\\ b", cursor: 8, texts: ["cat", "a b"] },
    { line: "git checkout", cursor: 5, texts: ["git", "c"], last: { start: 4, end: 5 } },
    { line: "ls ü", cursor: 4, texts: ["ls", "ü"], last: { start: 3, end: 4 } },
    { line: "", cursor: 0, texts: [""] },
  ];
  for (const c of cases) {
    const tokens = tokenize(c.line, c.cursor);
    assert.deepEqual(
      tokens.map((t) => t.text),
      c.texts,
      c.line,
    );
    if (c.last) assert.deepEqual({ start: tokens.at(-1).start, end: tokens.at(-1).end }, c.last, c.line);
  }
});

test("payload decoding clamps the cursor and counts characters", () => {
  assert.deepEqual(decodePayload(payload("ab", 9)), { line: "ab", cursor: 2, cwd: "/tmp", shell: "bash" });
  assert.equal(decodePayload(Buffer.from("{}").toString("base64")).line, "");
});

test("spec names never leave the specs folder", () => {
  const cases = [
    ["git", "git.js"],
    ["@withfig/autocomplete-tools", "@withfig/autocomplete-tools.js"],
    ["../etc/passwd", null],
    ["a/../../b", null],
    ["/abs", null],
    ["", null],
    ["x y", null],
  ];
  for (const [name, file] of cases) assert.equal(specFileName(name), file, name);
});

test("script text runs without a shell or not at all", () => {
  assert.deepEqual(scriptToCommand(["git", "branch"]), { command: "git", args: ["branch"] });
  assert.deepEqual(scriptToCommand("git  branch -a"), { command: "git", args: ["branch", "-a"] });
  for (const text of ["ls | head", "echo $(id)", "a; b", "cat `x`", "a && b", "x > y"]) {
    assert.equal(scriptToCommand(text), null, text);
  }
});

test("walk follows subcommands and skips option arguments", () => {
  const spec = {
    name: "tool",
    options: [{ name: ["-C"], args: { name: "dir" }, isPersistent: true }, { name: "-v" }],
    subcommands: [{ name: "run", args: [{ name: "target", suggestions: ["a"] }], options: [{ name: "--fast" }] }],
  };
  const at = (line) => walk(spec, tokenize(line, Array.from(line).length));
  assert.equal(at("tool ").subcommands.length, 1);
  assert.equal(at("tool -C ").args[0].name, "dir");
  const run = at("tool -C x run ");
  assert.equal(run.path.at(-1).name, "run");
  assert.equal(run.args[0].name, "target");
  assert.deepEqual(
    run.options.map((o) => o.name),
    ["--fast", ["-C"]],
  );
  assert.equal(at("tool run a ").args.length, 0);
});

test("ranking prefers exact prefixes, then recent acceptances, then priority", () => {
  const s = (name, accepted = 0, priority = 50) => ({ names: [name], accepted, priority, hidden: false });
  const ranked = rank([s("Check"), s("checkout"), s("cherry", 0, 80), s("chmod", 4), s("zzz")], "ch");
  assert.deepEqual(
    ranked.map((x) => x.names[0]),
    ["chmod", "cherry", "checkout", "Check"],
  );
});

test("git ch suggests checkout from the shipped spec", async () => {
  const suggestions = await complete(
    { payload: payload("git ch"), context: { generatorsSupported: false }, specsDir: realSpecs },
    async () => ({ stdout: "", stderr: "", status: 1 }),
  );
  const checkout = suggestions.find((s) => s.name === "checkout");
  assert.ok(checkout, JSON.stringify(suggestions.map((s) => s.name)));
  assert.equal(checkout.type, "subcommand");
  assert.deepEqual(checkout.replaceRange, { start: 4, end: 6 });
  assert.equal(typeof checkout.key, "string");
});

test("cd lists folders through an exec request", async () => {
  const requests = [];
  const exec = async (request) => {
    requests.push(request);
    return { stdout: "./\n../\nalpha/\nbeta/\nnotes.txt\n", stderr: "", status: 0 };
  };
  const suggestions = await complete(
    { payload: payload("cd al", 5, "/work"), context: { generatorsSupported: true }, specsDir: realSpecs },
    exec,
  );
  assert.equal(requests[0].command, "ls");
  assert.equal(requests[0].cwd, "/work/");
  const names = suggestions.map((s) => s.name);
  assert.ok(names.includes("alpha/"), JSON.stringify(names));
  assert.ok(!names.includes("beta/"));
  assert.ok(!names.includes("notes.txt"));
  assert.deepEqual(suggestions.find((s) => s.name === "alpha/").replaceRange, { start: 3, end: 5 });
});

test("an unknown command gives no suggestions; the first word completes commands", async () => {
  const exec = async () => ({ stdout: "", stderr: "", status: 1 });
  assert.deepEqual(
    await complete({ payload: payload("no-such-tool-x "), context: {}, specsDir: realSpecs }, exec),
    [],
  );
  const commands = await complete(
    { payload: payload("gi"), context: { availableCommands: ["git", "gzip", "ls"] }, specsDir: realSpecs },
    exec,
  );
  assert.deepEqual(
    commands.map((s) => [s.name, s.type]),
    [["git", "command"]],
  );
});

test("the loop answers every request with its id and routes exec replies", async () => {
  const dir = mkdtempSync(join(tmpdir(), "vh-sidecar-"));
  try {
    writeFileSync(
      join(dir, "demo.js"),
      `export default { name: "demo", args: { generators: { script: ["list"], splitOn: "\\n" } } };`,
    );
    const input = new PassThrough();
    const lines = [];
    let wake;
    serve(input, (line) => {
      lines.push(JSON.parse(line));
      wake?.();
    });
    const next = async () => {
      while (lines.length === 0) await new Promise((r) => (wake = r));
      return lines.shift();
    };
    const send = (m) => input.write(`${JSON.stringify(m)}\n`);
    send({ id: 41, method: "complete", params: { requestId: 41, payload: payload("demo "), context: {}, specsDir: dir } });
    const exec = await next();
    assert.equal(exec.method, "exec");
    assert.equal(exec.params.parentId, 41);
    assert.deepEqual({ command: exec.params.request.command, args: exec.params.request.args }, { command: "list", args: [] });
    send({ id: exec.id, result: { stdout: "one\ntwo\n", stderr: "", status: 0 } });
    const reply = await next();
    assert.equal(reply.id, 41);
    assert.equal(reply.result.requestId, 41);
    assert.deepEqual(
      reply.result.suggestions.map((s) => s.name),
      ["one", "two"],
    );
    send({ id: 42, method: "complete", params: { requestId: 42, payload: "%%%", context: {}, specsDir: dir } });
    const failed = await next();
    assert.equal(failed.id, 42);
    assert.equal(typeof failed.error, "string");
    input.end();
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
