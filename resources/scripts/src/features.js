globalThis.placeholder = 1;
