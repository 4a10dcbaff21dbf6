import type { ReactNode } from 'react';

interface Props {
  id: string;
  label: string;
  max: number;
  step: number;
  value: number;
  onChange: (value: number) => void;
  /** The read-out beside the slider, and its classes. */
  readOut: ReactNode;
  readOutClass: string;
}

/** A tab's toolbar: a labelled range slider from 0 and its read-out. */
export function SliderToolbar({ id, label, max, step, value, onChange, readOut, readOutClass }: Props) {
  return (
    <div className="toolbar">
      <label className="toolbar-label" htmlFor={id}>
        {label}
      </label>
      <input id={id} type="range" min={0} max={max} step={step} value={value} onChange={(e) => onChange(Number(e.target.value))} />
      <span className={readOutClass}>{readOut}</span>
    </div>
  );
}
