// A typed component.
/* Block comment */
import type { FC } from "react";

interface Props { label: string; count?: number }

export const Badge: FC<Props> = ({ label, count = 0b11 }: Props): JSX.Element => {
  const half: number = count / 2;
  const pattern: RegExp = /^\w+$/;
  return (
    <span className={`badge ${label}`} aria-label="badge">
      {label} ({half.toFixed(1)})
      <Icon name='star' size={16} />
    </span>
  );
};
function first<T,>(list: T[]): T | undefined { return list[0] as T; }
