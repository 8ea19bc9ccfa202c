export { get, post, del, errorText, unreachableText } from './client';
export type { ApiResult } from './client';
export * from './types';
