// Zoom and pan of the detail viewer, as pure steps on {scale, pan}.
import { roundHalfUp } from './blur';

export const MAX_ZOOM = 8;
export const ZOOM_STEP = 1.4;
export const ZOOM_OUT_STEP = 1 / 1.4;
export const WHEEL_DIVISOR = 500;
export const DOUBLE_CLICK_FACTOR = 3;

export interface Point {
  x: number;
  y: number;
}

export interface View {
  scale: number;
  pan: Point;
}

export const FIT: View = { scale: 1, pan: { x: 0, y: 0 } };

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/**
 * Scales by `factor` within 1..MAX_ZOOM. With an anchor (client coordinates) and
 * the stage's box, the image point under the anchor stays where it is; without
 * one the pan is kept. Reaching 1 always recentres.
 */
export function zoomBy(view: View, factor: number, anchor?: { point: Point; box: Box }): View {
  const scale = Math.min(MAX_ZOOM, Math.max(1, factor * view.scale));
  if (scale === 1) return FIT;
  if (!anchor) return { scale, pan: view.pan };
  const { point, box } = anchor;
  const u = point.x - box.left - box.width / 2;
  const v = point.y - box.top - box.height / 2;
  const r = scale / view.scale;
  return { scale, pan: { x: u - (u - view.pan.x) * r, y: v - (v - view.pan.y) * r } };
}

export function wheelFactor(deltaY: number): number {
  return Math.exp(-deltaY / WHEEL_DIVISOR);
}

export interface Measured {
  /** Laid-out width of the image element in CSS pixels. */
  layout: number;
  /** Natural width of the image in image pixels. */
  natural: number;
}

/** The scale at which one image pixel meets one CSS pixel. */
export function actualPixelsScale(m: Measured): number {
  return m.layout > 0 && m.natural > 0 ? m.natural / m.layout : 1;
}

/** Percentage of the image's own pixels at which it is displayed. */
export function zoomLevel(scale: number, m: Measured): number {
  return m.layout > 0 && m.natural > 0 ? roundHalfUp((m.layout * scale * 100) / m.natural) : roundHalfUp(scale * 100);
}

/**
 * The level button: from fit to actual pixels (at most MAX_ZOOM; never below fit,
 * for an image smaller than its frame), from any other scale back to fit.
 */
export function toggleActual(view: View, m: Measured): View {
  if (view.scale !== 1) return FIT;
  const scale = Math.min(MAX_ZOOM, Math.max(1, actualPixelsScale(m)));
  return { scale, pan: view.pan };
}

/** Steps through the list with wrap-around at both ends. */
export function stepIndex(index: number, step: number, length: number): number {
  return (index + step + length) % length;
}
