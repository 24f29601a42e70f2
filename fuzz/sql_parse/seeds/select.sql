SELECT TOP 5, 3 V1."ID_Vente", SUM(V2.Prix * V2.Qte) AS HT, a, a FROM Ventes V1 LEFT OUTER JOIN Ventes_Produit V2 ON V1.ID_Vente = V2.ID_Vente WHERE V1."ID_Vente" = :n AND V1."Vente_Type" = "VF" GROUP BY V1.ID_Vente HAVING COUNT(*) > 0
UNION SELECT a, b, c, d, e FROM (SELECT * FROM :t) x INTERSECT CORRESPONDING BY (a) SELECT a, b, c, d, e FROM MEMORY m PASSWORD 'p' ORDER BY 1 DESC
