// Framing arithmetic of the photo cropper. The offset is where the picture's
// top left corner lies relative to the frame's.

export const FRAME = 288;
export const OUTPUT_SIDE = 400;
export const JPEG_QUALITY = 0.85;
export const ZOOM_MIN = 1;
export const ZOOM_MAX = 3;
export const ZOOM_STEP = 0.01;

export interface Offset {
  x: number;
  y: number;
}

/** At zoom 1 the shorter side exactly fills the frame. */
export function baseScale(width: number, height: number): number {
  return FRAME / Math.min(width, height);
}

export function centredOffset(width: number, height: number): Offset {
  const b = baseScale(width, height);
  return { x: (FRAME - width * b) / 2, y: (FRAME - height * b) / 2 };
}

function clamp(value: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, value));
}

/** Keeps the picture covering the whole frame at display scale `scale`. */
export function clampOffset(offset: Offset, width: number, height: number, scale: number): Offset {
  return {
    x: clamp(offset.x, FRAME - width * scale, 0),
    y: clamp(offset.y, FRAME - height * scale, 0),
  };
}

export interface SourceSquare {
  sx: number;
  sy: number;
  side: number;
}

/** The square of the picture, in picture pixels, that the frame shows. */
export function sourceSquare(offset: Offset, scale: number): SourceSquare {
  return { sx: -offset.x / scale, sy: -offset.y / scale, side: FRAME / scale };
}
