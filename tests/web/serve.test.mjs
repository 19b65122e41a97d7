// scripts/serve-web.sh when its port is taken: one clear line for a port
// asked for, the next free one by default.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createServer } from 'node:net';
import { createInterface } from 'node:readline';
import { join } from 'node:path';
import { top } from './browser.mjs';

const script = join(top, 'scripts', 'serve-web.sh');

// Holds `port` (0: any) until released; null when someone else has it.
function hold(port) {
  return new Promise((resolve) => {
    const server = createServer();
    server.once('error', () => resolve(null));
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

describe('serve-web.sh', () => {
  it('refuses a port asked for that is taken, in one line', async () => {
    const taken = await hold(0);
    const port = taken.address().port;
    const result = spawnSync(script, [], { env: { ...process.env, PORT: String(port) }, encoding: 'utf8', timeout: 10000 });
    taken.close();
    assert.equal(result.status, 1);
    assert.equal(result.stdout, '');
    assert.equal(result.stderr, `serve-web: port ${port} is taken; give another with PORT=N, or PORT=0 for any free one\n`);
  });

  it('takes the next free port when its own is taken', async () => {
    // Ours, or another program's: either way 8320 is taken.
    const taken = await hold(8320);
    const environment = { ...process.env };
    delete environment.PORT;
    const server = spawn(script, [], { env: environment, stdio: ['ignore', 'pipe', 'pipe'] });
    const line = await new Promise((resolve, reject) => {
      createInterface({ input: server.stdout }).once('line', resolve);
      server.once('exit', (code) => reject(new Error(`serve-web.sh ended with ${code}`)));
    });
    server.kill();
    taken?.close();
    const port = Number(new URL(line).port);
    assert.ok(port > 8320 && port < 8340, line);
  });
});
