// Hybrid Public Key Encryption (RFC 9180), base mode, with the one suite the
// program speaks: DHKEM(X25519, HKDF-SHA256), HKDF-SHA256, ChaCha20Poly1305.
// Pure JavaScript: a page at the school address is no secure context, so the
// browser's own cryptography is not there.
import { chacha20poly1305 } from '@noble/ciphers/chacha.js';
import { pow } from '@noble/curves/abstract/modular.js';
import { montgomery } from '@noble/curves/abstract/montgomery.js';
import { expand, extract } from '@noble/hashes/hkdf.js';
import { sha256 } from '@noble/hashes/sha2.js';
import { concatBytes, randomBytes, utf8ToBytes } from './bytes';

const kemId = 0x0020;
const kdfId = 0x0001;
const aeadId = 0x0003;
const nk = 32;
const nn = 12;
const nh = 32;

// X25519 from noble's Montgomery ladder alone: its ed25519 module would bring
// the whole Edwards curve along (three times the booth's share of bytes) only
// to speed up the public key.
const p25519 = BigInt(2) ** BigInt(255) - BigInt(19);
export const x25519 = montgomery({
  P: p25519,
  type: 'x25519',
  adjustScalarBytes(bytes: Uint8Array) {
    const clamped = Uint8Array.from(bytes);
    clamped[0] &= 248;
    clamped[31] &= 127;
    clamped[31] |= 64;
    return clamped;
  },
  powPminus2: (x: bigint) => pow(x, p25519 - BigInt(2), p25519),
});

function twoBytes(n: number): Uint8Array {
  return new Uint8Array([n >> 8, n & 0xff]);
}

const kemSuite = concatBytes(utf8ToBytes('KEM'), twoBytes(kemId));
const hpkeSuite = concatBytes(
  utf8ToBytes('HPKE'),
  twoBytes(kemId),
  twoBytes(kdfId),
  twoBytes(aeadId),
);
const version = utf8ToBytes('HPKE-v1');
const empty = new Uint8Array(0);

function labeledExtract(suite: Uint8Array, salt: Uint8Array, label: string, ikm: Uint8Array) {
  return extract(sha256, concatBytes(version, suite, utf8ToBytes(label), ikm), salt);
}

function labeledExpand(
  suite: Uint8Array,
  prk: Uint8Array,
  label: string,
  info: Uint8Array,
  length: number,
) {
  const labeledInfo = concatBytes(twoBytes(length), version, suite, utf8ToBytes(label), info);
  return expand(sha256, prk, labeledInfo, length);
}

/** The KEM's shared secret from the Diffie-Hellman output and enc || pkR. */
function extractAndExpand(dh: Uint8Array, kemContext: Uint8Array): Uint8Array {
  const prk = labeledExtract(kemSuite, empty, 'eae_prk', dh);
  return labeledExpand(kemSuite, prk, 'shared_secret', kemContext, nh);
}

// noble refuses a peer key of low order (an all-zero result) by throwing.
function diffieHellman(secret: Uint8Array, peer: Uint8Array): Uint8Array {
  if (peer.length !== 32) throw new Error('HPKE: a public key is 32 bytes');
  return x25519.getSharedSecret(secret, peer);
}

/** What the key schedule yields (RFC 9180 section 5.1); exposed for the vectors. */
export interface KeySchedule {
  sharedSecret: Uint8Array;
  keyScheduleContext: Uint8Array;
  secret: Uint8Array;
  key: Uint8Array;
  baseNonce: Uint8Array;
  exporterSecret: Uint8Array;
}

export function keySchedule(sharedSecret: Uint8Array, info: Uint8Array): KeySchedule {
  const pskIdHash = labeledExtract(hpkeSuite, empty, 'psk_id_hash', empty);
  const infoHash = labeledExtract(hpkeSuite, empty, 'info_hash', info);
  const keyScheduleContext = concatBytes(new Uint8Array([0]), pskIdHash, infoHash);
  const secret = labeledExtract(hpkeSuite, sharedSecret, 'secret', empty);
  return {
    sharedSecret,
    keyScheduleContext,
    secret,
    key: labeledExpand(hpkeSuite, secret, 'key', keyScheduleContext, nk),
    baseNonce: labeledExpand(hpkeSuite, secret, 'base_nonce', keyScheduleContext, nn),
    exporterSecret: labeledExpand(hpkeSuite, secret, 'exp', keyScheduleContext, nh),
  };
}

/** An encryption context: sealing or opening at successive sequence numbers, and the exporter. */
export class Context {
  private sequence = 0;

  constructor(readonly schedule: KeySchedule) {}

  private nonce(): Uint8Array {
    const nonce = this.schedule.baseNonce.slice();
    // Sequence numbers here stay far below 2^32: the low four bytes suffice.
    for (let i = 0, seq = this.sequence; i < 4; i++, seq = Math.floor(seq / 256)) {
      nonce[nn - 1 - i] ^= seq & 0xff;
    }
    return nonce;
  }

  seal(aad: Uint8Array, plaintext: Uint8Array): Uint8Array {
    const sealed = chacha20poly1305(this.schedule.key, this.nonce(), aad).encrypt(plaintext);
    this.sequence++;
    return sealed;
  }

  /** The plaintext, or null when the ciphertext is not this context's (nothing then moves). */
  open(aad: Uint8Array, ciphertext: Uint8Array): Uint8Array | null {
    try {
      const opened = chacha20poly1305(this.schedule.key, this.nonce(), aad).decrypt(ciphertext);
      this.sequence++;
      return opened;
    } catch {
      return null;
    }
  }

  export(exporterContext: Uint8Array, length: number): Uint8Array {
    return labeledExpand(hpkeSuite, this.schedule.exporterSecret, 'sec', exporterContext, length);
  }
}

export interface Sender {
  /** The encapsulated key, 32 bytes. */
  enc: Uint8Array;
  context: Context;
}

/**
 * SetupBaseS. `ephemeralSecret` replaces the random ephemeral key (tests).
 * Throws when the recipient's key is not a usable X25519 key.
 */
export function setupBaseS(
  recipientPublic: Uint8Array,
  info: Uint8Array,
  ephemeralSecret: Uint8Array = randomBytes(32),
): Sender {
  const enc = x25519.getPublicKey(ephemeralSecret);
  const dh = diffieHellman(ephemeralSecret, recipientPublic);
  const shared = extractAndExpand(dh, concatBytes(enc, recipientPublic));
  return { enc, context: new Context(keySchedule(shared, info)) };
}

/** SetupBaseR; null when `enc` is not a usable X25519 key. */
export function setupBaseR(
  enc: Uint8Array,
  recipientSecret: Uint8Array,
  info: Uint8Array,
): Context | null {
  try {
    const dh = diffieHellman(recipientSecret, enc);
    const recipientPublic = x25519.getPublicKey(recipientSecret);
    const shared = extractAndExpand(dh, concatBytes(enc, recipientPublic));
    return new Context(keySchedule(shared, info));
  } catch {
    return null;
  }
}
