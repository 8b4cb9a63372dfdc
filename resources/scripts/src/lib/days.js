// Dates cross to native code as whole days since 1970-01-01 (UTC), the
// origin the native side turns back into a date.
export function dayCount(year, month, day) {
  return Math.round(Date.UTC(year, month - 1, day) / 86400000);
}

export function isRealDate(year, month, day) {
  if (month < 1 || month > 12 || day < 1) return false;
  const d = new Date(Date.UTC(year, month - 1, day));
  return d.getUTCFullYear() === year && d.getUTCMonth() === month - 1 && d.getUTCDate() === day;
}

export function fromDayCount(days) {
  const d = new Date(days * 86400000);
  return { year: d.getUTCFullYear(), month: d.getUTCMonth() + 1, day: d.getUTCDate() };
}
