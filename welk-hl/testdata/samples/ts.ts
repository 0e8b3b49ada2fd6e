// Line comment
/** Doc comment with @param tags */
import type { Config } from "./config";

export interface Shape<T extends object = {}> {
  readonly id: number;
  name?: string | null;
  tags: Array<string>;
}

type Pair = [key: string, value: unknown];
enum Color { Red = 0xff0000, Green = 0b1_0000, Blue = 1e3 }

@Injectable()
export abstract class Store<K, V> implements Iterable<V> {
  private readonly items = new Map<K, V>();
  protected count: bigint = 10n;

  constructor(public config: Config) {}

  get(key: K): V | undefined {
    const label = `item ${String(key)} of ${this.items.size / 2}`;
    return this.items.get(key) as V satisfies unknown;
  }

  declare static matcher: RegExp = /^[a-z]+\d*$/i;
  abstract keys(): keyof V;
}

namespace Util { export const isStr = (x: any): x is string => typeof x === 'string'; }
let total = ratio / 3 / (count ?? 1);
