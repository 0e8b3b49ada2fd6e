-- A line comment
# a MySQL comment
/* A block comment /* nested */
   over lines */
CREATE TABLE IF NOT EXISTS users (
  id SERIAL PRIMARY KEY,
  name VARCHAR(100) NOT NULL DEFAULT 'anonymous',
  balance NUMERIC(10, 2) CHECK (balance >= 0.00),
  created_at TIMESTAMP WITH TIME ZONE DEFAULT now(),
  "Quoted Column" int,
  `backtick` text
);

INSERT INTO users (name, balance) VALUES ('O''Brien', 1.5e3), (E'tab\there', .25), ('multi
line', 0x1F);

select u.name, count(*) as n, x'DEADBEEF'
from users u
left join orders o on o.user_id = u.id
where u.id = :user_id and o.total > @min or o.code = $1 or o.flag = ?
group by u.name having count(*) > 10
order by n desc limit 5;

SELECT [Order Id], CAST(total AS decimal)::text FROM dbo.[Orders];

CREATE FUNCTION add(a integer, b integer) RETURNS integer AS $$
  select a + b;
$$ LANGUAGE sql IMMUTABLE;
