import { describe, expect, it } from 'vitest';
import { baseScale, centredOffset, clampOffset, FRAME, sourceSquare } from './cropper';

describe('photo framing', () => {
  it('opens a 1600x900 picture at 512x288, centred, and crops its middle square', () => {
    const b = baseScale(1600, 900);
    expect(1600 * b).toBeCloseTo(512);
    expect(900 * b).toBeCloseTo(288);
    const offset = centredOffset(1600, 900);
    expect(offset.x).toBeCloseTo(-112);
    expect(offset.y).toBeCloseTo(0);
    const square = sourceSquare(offset, b);
    expect(square.sx).toBeCloseTo(350);
    expect(square.sy).toBeCloseTo(0);
    expect(square.side).toBeCloseTo(900);
  });

  it('shows a third of the shorter side at zoom 3', () => {
    const s = baseScale(1600, 900) * 3;
    const square = sourceSquare(clampOffset(centredOffset(1600, 900), 1600, 900, s), s);
    expect(square.side).toBeCloseTo(300);
  });

  it('centres portrait pictures vertically and enlarges small ones', () => {
    expect(baseScale(100, 200)).toBeCloseTo(2.88);
    const offset = centredOffset(100, 200);
    expect(offset.x).toBeCloseTo(0);
    expect(offset.y).toBeCloseTo(-144);
  });

  it.each([
    [
      { x: 50, y: 20 },
      { x: 0, y: 0 },
    ],
    [
      { x: -1000, y: -1000 },
      { x: FRAME - 512, y: 0 },
    ],
    [
      { x: -30, y: 0 },
      { x: -30, y: 0 },
    ],
  ])('clamps %j to %j so the picture covers the frame', (offset, expected) => {
    const clamped = clampOffset(offset, 1600, 900, baseScale(1600, 900));
    expect(clamped.x).toBeCloseTo(expected.x);
    expect(clamped.y).toBeCloseTo(expected.y);
  });

  it('keeps the offset when zooming, within the larger bounds', () => {
    const s2 = baseScale(1600, 900) * 2;
    const clamped = clampOffset({ x: -112, y: 0 }, 1600, 900, s2);
    expect(clamped).toEqual({ x: -112, y: 0 });
    expect(sourceSquare(clamped, s2).side).toBeCloseTo(450);
    expect(sourceSquare(clamped, s2).sx).toBeCloseTo(175);
  });
});
