// A private network namespace joined to this machine by a veth pair, so that
// a browser inside it reaches the program from an address that is not
// loopback. Test traffic stays on these 10.x test addresses; the namespace
// and the link are always deleted afterwards.
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export interface TestNetwork {
  /** This machine's end of the link, where a recording of the device's traffic listens. */
  hostLink: string;
  /** This machine's address on the link, where the program is reached. */
  hostAddress: string;
  /** The address the program sees for clients inside the namespace. */
  clientAddress: string;
  /** A launcher that runs Chromium inside the namespace. */
  chromiumPath: string;
  /** Runs a command inside the namespace and gives what it printed; it may take 30 s at most. */
  run(command: string, ...args: string[]): string;
  remove(): void;
}

function ip(...args: string[]): void {
  execFileSync('ip', args, { stdio: 'pipe' });
}

/** True where this process may create namespaces (root with iproute2). */
export function canCreateNetwork(): boolean {
  if (process.getuid?.() !== 0) return false;
  try {
    execFileSync('ip', ['netns', 'list'], { stdio: 'pipe' });
    return true;
  } catch {
    return false;
  }
}

/** `index` tells apart the networks of one test (a booth's and a phone's, say). */
export function createTestNetwork(index = 0): TestNetwork {
  // Names and subnet vary per run so parallel runs on one machine do not meet.
  const tag = String((process.pid % 10000) * 10 + index);
  const subnet = 100 + ((process.pid + 37 * index) % 150);
  const namespace = `pelmora-${tag}`;
  const hostSide = `pmh${tag}`;
  const clientSide = `pmc${tag}`;
  const hostAddress = `10.231.${subnet}.1`;
  const clientAddress = `10.231.${subnet}.2`;

  const removeLinks = () => {
    for (const args of [
      ['netns', 'del', namespace],
      ['link', 'del', hostSide],
    ]) {
      try {
        ip(...args);
      } catch {
        // already gone with the other end
      }
    }
  };
  // A run that was killed may have left a network of the same name.
  removeLinks();
  const scratch = mkdtempSync(join(tmpdir(), 'pelmora-netns-'));
  const remove = () => {
    rmSync(scratch, { recursive: true, force: true });
    removeLinks();
  };

  try {
    ip('netns', 'add', namespace);
    ip('link', 'add', hostSide, 'type', 'veth', 'peer', 'name', clientSide);
    ip('link', 'set', clientSide, 'netns', namespace);
    ip('addr', 'add', `${hostAddress}/24`, 'dev', hostSide);
    ip('link', 'set', hostSide, 'up');
    ip('netns', 'exec', namespace, 'ip', 'addr', 'add', `${clientAddress}/24`, 'dev', clientSide);
    ip('netns', 'exec', namespace, 'ip', 'link', 'set', clientSide, 'up');
    ip('netns', 'exec', namespace, 'ip', 'link', 'set', 'lo', 'up');
  } catch (error) {
    remove();
    throw error;
  }

  const chromiumPath = join(scratch, 'chromium-in-netns');
  writeFileSync(
    chromiumPath,
    `#!/bin/sh\nexec ip netns exec '${namespace}' /usr/bin/chromium "$@"\n`,
  );
  chmodSync(chromiumPath, 0o755);
  const run = (command: string, ...args: string[]) =>
    execFileSync('ip', ['netns', 'exec', namespace, command, ...args], {
      timeout: 30_000,
    }).toString();
  return { hostLink: hostSide, hostAddress, clientAddress, chromiumPath, run, remove };
}
