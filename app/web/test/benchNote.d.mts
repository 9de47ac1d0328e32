export function benchNote(length: number): string;
