/** The product name with its last letter set apart. */
export function Brand({ className }: { className: string }) {
  return (
    <span className={className}>
      tavre<em>k</em>
    </span>
  );
}
