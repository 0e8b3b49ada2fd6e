// A component with elements, fragments and expressions.
/* Block comment */
import React, { useState } from "react";

export default function List({ items, onPick }) {
  const [count, setCount] = useState(0x10);
  const ratio = count / 2, re = /<a>\d+/g;
  return (
    <div className="list" data-id={`list-${count}`}>
      <h1 title='Heading'>Items: {items.length} of {count > 1 ? "many" : 'one'}</h1>
      <>
        {items.map((item) => (
          <Item.Row key={item.id} {...item} onClick={() => onPick(item)} />
        ))}
      </>
      <input disabled value={ratio} />
    </div>
  );
}
const t = `after ${<b>bold</b>} tag`;
if (a < b && c > d) console.log(a <b);
