// The program names its locale as the system does ("de_DE", "en_US.UTF-8",
// "C"); what the browser cannot take falls back to its own language.
export function localeTag(env) {
  const tag = String(env?.locale || '').split(/[.@]/)[0].replace(/_/g, '-');
  for (const candidate of [tag, navigator.language, 'en-US']) {
    try {
      if (candidate && Intl.getCanonicalLocales(candidate).length) return candidate;
    } catch {
      // not a language tag
    }
  }
  return 'en-US';
}

export function money(value, env) {
  const currency = env?.currencyCode || 'EUR';
  try {
    return new Intl.NumberFormat(localeTag(env), { style: 'currency', currency }).format(value);
  } catch {
    return `${value.toFixed(2)} ${currency}`;
  }
}

// An exchange rate is kept with every digit its division gave; six places
// are what a rate is quoted with.
export function exchangeRate(value, env) {
  const number = typeof value === 'number' ? value : Number(value);
  if (value === '' || !Number.isFinite(number)) return String(value);
  return new Intl.NumberFormat(localeTag(env), { maximumFractionDigits: 6 }).format(number);
}

export function percent(value, env) {
  const sign = value > 0 ? '+' : '';
  return `${sign}${new Intl.NumberFormat(localeTag(env), { maximumFractionDigits: 1 }).format(value)} %`;
}

// Calendar dates in transactions travel as days since 1 January 1970; the
// day is the same wherever it is read, so it is shown in UTC.
export function dayCount(days, env) {
  if (typeof days !== 'number' || !Number.isFinite(days)) return '';
  return new Intl.DateTimeFormat(localeTag(env), { dateStyle: 'medium', timeZone: 'UTC' }).format(
    new Date(days * 86400000),
  );
}

// Transaction times are seconds since 1970.
export function timestamp(seconds, env) {
  if (!seconds) return '';
  return new Intl.DateTimeFormat(localeTag(env), {
    dateStyle: 'medium',
    timeStyle: 'short',
    hour12: env ? !env.uses24HourClock : undefined,
  }).format(new Date(seconds * 1000));
}
