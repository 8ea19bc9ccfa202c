import { describe, expect, it } from 'vitest';
import { isIPAddress } from './ipAddress';

describe('a typed station address', () => {
  it.each([
    '192.168.1.42',
    '10.0.0.1',
    '255.255.255.255',
    '0.0.0.0',
    '::1',
    '::',
    'fe80::7%wlan0',
    '2001:db8:0:0:0:0:0:1',
    '2001:db8::',
    '::ffff:192.168.1.42',
    '64:ff9b::10.0.0.1',
    'FE80::ABCD',
  ])('%s is an IP address', (text) => {
    expect(isIPAddress(text)).toBe(true);
  });

  it.each([
    'aula-3',
    'localhost',
    '192.168.1',
    '192.168.1.256',
    '192.168.01.2',
    '192.168.1.42:8080',
    ' 192.168.1.42',
    '1::2::3',
    '2001:db8:0:0:0:0:0:0:1',
    '2001:db8:0:0:0:0:1',
    ':1',
    '1:',
    'fe80::7%',
    'fe80::7%a%b',
    '12345::',
    '::ffff:1.2.3.999',
    '1.2.3.4::',
    '',
  ])('%j is not', (text) => {
    expect(isIPAddress(text)).toBe(false);
  });
});
