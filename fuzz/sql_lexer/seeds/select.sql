0SELECT V1."ID_Vente", [a]]b], `x\`y` FROM t WHERE a = :a AND b <> ? -- c
/* d */;;